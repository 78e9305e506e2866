// The stored form of an edited memo text: the lines the edit leaves as they
// read keep their bytes, and the other lines give a character with two
// Shift-JIS codes the one the old text has for it.
#include <gtest/gtest.h>

#include <string>

#include "host/charset.h"
#include "pelmo/record/memo_text.h"
#include "support/show_bytes.h"

namespace {

std::string utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// 髙 in its two codes, ≒ as JIS X 0208 has it and as NEC row 13 does, 纊
// (an IBM extension the old texts below lack) in its two codes.
const std::string TAKA_IBM = "\xFB\xFC", TAKA_NEC = "\xEE\xE0";
const std::string NEARLY_JIS = "\x81\xE0", NEARLY_ROW13 = "\x87\x90";
const std::string KOU_IBM = "\xFA\x5C", KOU_NEC = "\xED\x40";
const std::string HASHI = "\x8B\xB4";  // 橋

struct Case {
  const char* what;
  std::string old_sjis;
  std::string edited;  // UTF-8, as the editor leaves it
  int forms;
  std::string want;
};

TEST(MemoEdit, KeepsTheBytesOfWhatTheEditLeftAlone) {
  const std::string old = TAKA_NEC + HASHI + "\r\nabc\r\n" + NEARLY_ROW13 + "\r\n";
  const Case cases[] = {
      {"nothing changed", old, utf8(u8"髙橋\nabc\n≒\n"), SJIS_FORMS_CP932, old},
      {"nothing changed, a byte order mark before it", old, utf8(u8"\uFEFF髙橋\nabc\n≒\n"), SJIS_FORMS_CP932, old},
      {"another line changed", old, utf8(u8"髙橋\nabd\n≒\n"), SJIS_FORMS_CP932,
       TAKA_NEC + HASHI + "\r\nabd\r\n" + NEARLY_ROW13 + "\r\n"},
      {"the line of the character changed", old, utf8(u8"髙橋さん\nabc\n≒ ≒\n"), SJIS_FORMS_CP932,
       TAKA_NEC + HASHI + "\x82\xB3\x82\xF1\r\nabc\r\n" + NEARLY_ROW13 + " " + NEARLY_ROW13 + "\r\n"},
      {"a new line with a character the old text holds", old, utf8(u8"髙橋\nabc\n≒\n髙\n"), SJIS_FORMS_CP932,
       old + TAKA_NEC + "\r\n"},
      {"a character the old text lacks", old, utf8(u8"髙橋\nabc\n≒\n纊\n"), SJIS_FORMS_CP932, old + KOU_IBM + "\r\n"},
      {"a character the old text lacks, NEC forms", old, utf8(u8"髙橋\nabc\n≒\n纊\n"), SJIS_FORMS_NEC,
       old + KOU_NEC + "\r\n"},
      {"NEC forms: a line with an IBM code is not kept, the others are", TAKA_IBM + "\r\n" + NEARLY_ROW13 + "\r\n",
       utf8(u8"髙\n≒\nnew\n"), SJIS_FORMS_NEC, TAKA_NEC + "\r\n" + NEARLY_ROW13 + "\r\nnew\r\n"},
      {"NEC forms: an NEC row 13 code in a changed line stays", NEARLY_ROW13 + "a\r\n", utf8(u8"≒b\n"), SJIS_FORMS_NEC,
       NEARLY_ROW13 + "b\r\n"},
      {"the first code of a character is the one a new line takes", TAKA_IBM + "\r\n" + TAKA_NEC + "\r\n",
       utf8(u8"髙\n髙\n髙!\n"), SJIS_FORMS_CP932, TAKA_IBM + "\r\n" + TAKA_NEC + "\r\n" + TAKA_IBM + "!\r\n"},
      {"a line taken once, in order", "a\r\na\n", "a\na\na\n", SJIS_FORMS_CP932, "a\r\na\na\r\n"},
      {"a lone LF of a kept line stays", "a\nb\r\n", "a\nb\nc\n", SJIS_FORMS_CP932, "a\nb\r\nc\r\n"},
      {"a last line without a line end gets CR LF", TAKA_NEC, utf8(u8"髙\n"), SJIS_FORMS_CP932, TAKA_NEC + "\r\n"},
      {"a code without a Unicode form in a kept line stays", "\x85\x40\r\nx\r\n", "??\ny\n", SJIS_FORMS_CP932,
       "\x85\x40\r\ny\r\n"},
      {"a control character of a kept line stays", "\x1B[1m\r\nx\r\n", "\x1B[1m\ny\n", SJIS_FORMS_CP932,
       "\x1B[1m\r\ny\r\n"},
      {"CR CR LF stays", "a\r\r\nb", "a\r\nc", SJIS_FORMS_CP932, "a\r\r\nc"},
      {"a new text", "", utf8(u8"髙\n"), SJIS_FORMS_CP932, TAKA_IBM + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string sjis, why;
    ASSERT_TRUE(memo_from_utf8_edit(c.edited, c.old_sjis, &sjis, &why, c.forms)) << why;
    EXPECT_EQ(show(sjis), show(c.want));
  }
}

TEST(MemoEdit, RefusesWhatItCannotStoreWithItsPlaceInTheWholeText) {
  const std::string old = "one\r\ntwo\r\n";
  std::string sjis, why;
  // Why outside the macros: they quote their arguments in the execution
  // character set (Shift-JIS), which has no emoji.
  const std::string emoji = utf8(u8"one\ntwo\nab😀\n"),
                    said = utf8(u8"line 3, column 3: U+1F600 (😀) has no Shift-JIS form");
  EXPECT_FALSE(memo_from_utf8_edit(emoji, old, &sjis, &why));
  EXPECT_EQ(why, said);
  EXPECT_FALSE(memo_from_utf8_edit("one\nt\x1Aw\n", old, &sjis, &why));
  EXPECT_EQ(why, "line 2, column 2: the byte 1Ah, which would end the stored text there");
  EXPECT_FALSE(memo_from_utf8_edit("one\n\x1B\n", old, &sjis, &why));
  EXPECT_EQ(why, "line 2, column 1: the control character \\x1B at byte 5");
}

TEST(MemoEdit, TellsTheCharactersStoredAsOthersInTheLinesItConverts) {
  const std::string old = "\x81\x60\r\n";  // ～, which a wave dash is stored as
  std::string sjis, why;
  FieldValueChange change;
  ASSERT_TRUE(memo_from_utf8_edit(utf8(u8"～\n〜\n−〜\n"), old, &sjis, &why, SJIS_FORMS_CP932, &change)) << why;
  EXPECT_EQ(show(sjis), show("\x81\x60\r\n\x81\x60\r\n\x81\x7C\x81\x60\r\n"));
  EXPECT_EQ(change.count, 3);
  EXPECT_EQ(change.from, 0x301Cu);
  EXPECT_EQ(change.to, 0xFF5Eu);
}

}  // namespace

namespace {

// An editor that ends the last line on save gives back the text it was
// given with one line end more; that is the text unchanged only where the
// old text had no final line end and nothing else differs.
TEST(MemoEdit, AFinalLineEndAnEditorAddsIsNoChange) {
  const struct {
    const char* what;
    std::string edited, old_utf8;
    bool same;
  } cases[] = {
      {"LF added", "a\nb\n", "a\nb", true},
      {"CR LF added", "a\nb\r\n", "a\nb", true},
      {"LF added, a byte order mark before it", "\xEF\xBB\xBF" "a\nb\n", "a\nb", true},
      {"LF added to an empty text", "\n", "", true},
      {"LF after a lone CR", "a\r\n", "a\r", true},
      {"the old text ends with a line end", "a\n\n", "a\n", false},
      {"two line ends added", "a\n\n", "a", false},
      {"CR added", "a\r", "a", false},
      {"a space before the line end", "a \n", "a", false},
      {"another text", "b\n", "a", false},
      {"the same text", "a", "a", false},
      {"the old text with a line cut", "a\n", "a\nb", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(memo_edit_added_final_end(c.edited, c.old_utf8), c.same);
  }
}

}  // namespace

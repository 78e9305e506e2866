// UTF-8 values made into the Shift-JIS bytes of a field: the CP932 forms
// the export converts back from, the padding, and every reason for a
// refusal, exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/charset.h"
#include "pelmo/record/field_value.h"
#include "support/show_bytes.h"

namespace {

std::string utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

struct Case {
  std::string value;  // UTF-8
  int width;
  std::string sjis;  // the field's bytes
};

TEST(FieldValue, ConvertsToTheCp932FormAndPadsToTheWidth) {
  // Literals without u8 are compiled to Shift-JIS: they are the bytes expected.
  const Case cases[] = {
      {"", 5, "     "},
      {"A.TXT", 12, "A.TXT       "},
      {"  lead", 8, "  lead  "},
      {utf8(u8"表"), 2, "\x95\x5C"},  // a second byte of 5Ch
      {utf8(u8"ソフト"), 8, "\x83\x5C\x83\x74\x83\x67  "},
      {utf8(u8"①㈱"), 4, "\x87\x40\x87\x8A"},                                    // NEC row 13
      {utf8(u8"髙"), 2, "\xFB\xFC"},                                             // IBM extension
      {utf8(u8"ﾃｽﾄ"), 3, "\xC3\xBD\xC4"},                                        // half-width katakana
      {utf8(u8"全角　空白"), 12, "\x91\x53\x8A\x70\x81\x40\x8B\xF3\x94\x92  "},  // an ideographic space
      {"a,\"b\"", 8, "a,\"b\"   "},                                              // fields keep their bytes
      {"~ !/.", 5, "~ !/."},                                                     // the printable ASCII at either end
      {"123456789012", 12, "123456789012"},                                      // exactly full
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.value));
    std::string out(static_cast<size_t>(c.width), 'x');
    FieldValueError why;
    ASSERT_EQ(field_value_to_sjis(c.value.data(), c.value.size(), c.width, out.data(), &why), FIELD_VALUE_OK)
        << field_value_reason(why);
    EXPECT_EQ(show(out), show(c.sjis));
    // And the export's conversion gives the value back.
    std::string trimmed = c.sjis.substr(0, c.sjis.find_last_not_of(' ') + 1);
    if (c.value.empty()) trimmed.clear();
    std::string back = sjis_to_utf8(trimmed.data(), trimmed.size());
    std::string value = c.value.substr(0, c.value.find_last_not_of(' ') + 1);
    EXPECT_EQ(show(back), show(value));
  }
}

// The NEC forms write the IBM characters where a PC-9801 reads them, in a
// field and in a memo text alike; everything else is as CP932 writes it.
TEST(FieldValue, TheNecFormsWriteNoIbmCode) {
  const std::string value = utf8(u8"髙ⅰ纊＂Ⅰ①表ｱ");
  const std::string cp932 = "\xFB\xFC\xFA\x40\xFA\x5C\xFA\x57\x87\x54\x87\x40\x95\x5C\xB1";
  const std::string nec = "\xEE\xE0\xEE\xEF\xED\x40\xEE\xFC\x87\x54\x87\x40\x95\x5C\xB1";
  for (int forms : {SJIS_FORMS_CP932, SJIS_FORMS_NEC}) {
    SCOPED_TRACE(forms);
    const std::string& want = forms == SJIS_FORMS_NEC ? nec : cp932;
    std::string field(16, 'x');
    FieldValueError why;
    ASSERT_EQ(field_value_to_sjis(value.data(), value.size(), 16, field.data(), &why, forms), FIELD_VALUE_OK);
    EXPECT_EQ(show(field), show(want + " "));
    std::string memo;
    const std::string text = value + "\n" + value;
    ASSERT_EQ(memo_value_to_sjis(text.data(), text.size(), &memo, &why, forms), FIELD_VALUE_OK);
    EXPECT_EQ(show(memo), show(want + "\r\n" + want));
    EXPECT_EQ(sjis_to_utf8(want.data(), want.size()), value) << "both read back as the value";
  }
}

TEST(FieldValue, RefusesWithThePreciseReason) {
  struct Refusal {
    std::string value;
    int width;
    int result;
    std::string reason;
  };
  const Refusal cases[] = {
      {"ABCDEFGHIJKLMN", 12, FIELD_VALUE_TOO_LONG, "needs 14 bytes, the field holds 12"},
      {utf8(u8"日本語のファイル名"), 12, FIELD_VALUE_TOO_LONG, "needs 18 bytes, the field holds 12"},
      {utf8(u8"a😀"), 30, FIELD_VALUE_NO_SJIS, utf8(u8"U+1F600 (😀) has no Shift-JIS form")},
      {utf8(u8"x€"), 30, FIELD_VALUE_NO_SJIS, utf8(u8"U+20AC (€) has no Shift-JIS form")},
      // A C1 control has no glyph, and its bytes would act on a terminal.
      {"A\xC2\x9B.TXT", 30, FIELD_VALUE_NO_SJIS, "U+009B has no Shift-JIS form"},
      {"\xC2\x80", 30, FIELD_VALUE_NO_SJIS, "U+0080 has no Shift-JIS form"},
      {"\xC2\x9F", 30, FIELD_VALUE_NO_SJIS, "U+009F has no Shift-JIS form"},
      // A character seen alone is shown; one that would show nothing or join
      // the parenthesis (a space, a character without a glyph, a mark, a code
      // point left unassigned) is not.
      {utf8(u8"ॐ"), 30, FIELD_VALUE_NO_SJIS, utf8(u8"U+0950 (ॐ) has no Shift-JIS form")},
      {"\xC2\xA0", 30, FIELD_VALUE_NO_SJIS, "U+00A0 has no Shift-JIS form"},
      {"\xE2\x80\x8B", 30, FIELD_VALUE_NO_SJIS, "U+200B has no Shift-JIS form"},
      {"\xE2\x80\x8F", 30, FIELD_VALUE_NO_SJIS, "U+200F has no Shift-JIS form"},
      {"\xEF\xBB\xBF", 30, FIELD_VALUE_NO_SJIS, "U+FEFF has no Shift-JIS form"},
      {"e\xCC\x81", 30, FIELD_VALUE_NO_SJIS, "U+0301 has no Shift-JIS form"},
      {"\xEF\xB8\x8F", 30, FIELD_VALUE_NO_SJIS, "U+FE0F has no Shift-JIS form"},
      {"\xCD\xB8", 30, FIELD_VALUE_NO_SJIS, "U+0378 has no Shift-JIS form"},
      {"ab\xE8\xA1", 30, FIELD_VALUE_BAD_UTF8, "a cut or invalid UTF-8 sequence at byte 3"},    // 表 cut short
      {"\x80", 30, FIELD_VALUE_BAD_UTF8, "a cut or invalid UTF-8 sequence at byte 1"},          // a stray continuation
      {"\xC0\xAF", 30, FIELD_VALUE_BAD_UTF8, "a cut or invalid UTF-8 sequence at byte 1"},      // overlong "/"
      {"\xED\xA0\x80", 30, FIELD_VALUE_BAD_UTF8, "a cut or invalid UTF-8 sequence at byte 1"},  // a surrogate
      {"\x95\x5C", 30, FIELD_VALUE_BAD_UTF8, "a cut or invalid UTF-8 sequence at byte 1"},      // Shift-JIS given as is
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(show(c.value));
    std::string out(static_cast<size_t>(c.width), ' ');
    FieldValueError why;
    EXPECT_EQ(field_value_to_sjis(c.value.data(), c.value.size(), c.width, out.data(), &why), c.result);
    EXPECT_EQ(why.result, c.result);
    EXPECT_EQ(field_value_reason(why), c.reason);
  }
}

// Every control character, alone, in a run of ASCII that the conversion
// takes eight bytes at a time, and after a double-byte character: refused
// where it stands, shown as \xNN.
TEST(FieldValue, EveryControlCharacterIsRefusedWhereItStands) {
  for (int b = 0; b <= 0x7F; ++b) {
    if (b >= 0x20 && b < 0x7F) continue;
    const char c = static_cast<char>(b);
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    const struct {
      std::string value;
      size_t at;
    } places[] = {
        {std::string(1, c), 0},
        {"ABCDEFGHIJK" + std::string(1, c) + "MNOPQRSTUVW", 11},
        {"ABCDEFG" + std::string(1, c), 7},
        {utf8(u8"表") + std::string(1, c), 3},
    };
    for (const auto& p : places) {
      SCOPED_TRACE(show(p.value));
      std::string out(30, ' ');
      FieldValueError why;
      EXPECT_EQ(field_value_to_sjis(p.value.data(), p.value.size(), 30, out.data(), &why), FIELD_VALUE_CONTROL);
      EXPECT_EQ(field_value_reason(why),
                std::string("the control character ") + hex + " at byte " + std::to_string(p.at + 1));
    }
  }
}

TEST(FieldValue, ATooLongValueNeverWritesPastTheField) {
  std::string out = "....|guard";
  FieldValueError why;
  const std::string value = utf8(u8"表表表");
  EXPECT_EQ(field_value_to_sjis(value.data(), value.size(), 4, out.data(), &why), FIELD_VALUE_TOO_LONG);
  EXPECT_EQ(why.needs, 6u);
  EXPECT_EQ(out.substr(4), "|guard");
}

TEST(MemoValue, LineEndsBecomeCrLfAndAnEndMarkIsRefused) {
  const struct {
    std::string value;
    std::string sjis;
  } cases[] = {
      {"", ""},
      {"one\ntwo\n", "one\r\ntwo\r\n"},
      {"one\r\ntwo", "one\r\ntwo"},  // already CR LF: left as it is
      {"\n\n", "\r\n\r\n"},
      {"lone\rcr", "lone\rcr"},
      {utf8(u8"議事録\n表"), "\x8B\x63\x8E\x96\x98\x5E\r\n\x95\x5C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.value));
    std::string out = "kept:";
    FieldValueError why;
    ASSERT_EQ(memo_value_to_sjis(c.value.data(), c.value.size(), &out, &why), FIELD_VALUE_OK);
    EXPECT_EQ(show(out), show("kept:" + c.sjis));
  }
  // A memo text keeps its line ends and tabs, and no other control.
  const std::string kept = "a\tb\r\nc\rd\n";
  std::string lines;
  FieldValueError kept_why;
  ASSERT_EQ(memo_value_to_sjis(kept.data(), kept.size(), &lines, &kept_why), FIELD_VALUE_OK);
  EXPECT_EQ(show(lines), show("a\tb\r\nc\rd\r\n"));
  for (int b = 0; b <= 0x7F; ++b) {
    if ((b >= 0x20 && b < 0x7F) || b == '\t' || b == '\r' || b == '\n' || b == 0x1A) continue;
    const std::string text = "line\n\tx" + std::string(1, static_cast<char>(b));
    std::string refused;
    FieldValueError why;
    EXPECT_EQ(memo_value_to_sjis(text.data(), text.size(), &refused, &why), FIELD_VALUE_CONTROL) << b;
    EXPECT_EQ(why.at, 7u) << b;
  }
  std::string out;
  FieldValueError why;
  EXPECT_EQ(memo_value_to_sjis("ab\x1A"
                               "c",
                               4, &out, &why),
            FIELD_VALUE_END_MARK);
  EXPECT_EQ(field_value_reason(why), "the byte 1Ah at byte 3 would end the stored text there");
  const std::string emoji = utf8(u8"ok\n🎉");
  EXPECT_EQ(memo_value_to_sjis(emoji.data(), emoji.size(), &out, &why), FIELD_VALUE_NO_SJIS);
  EXPECT_EQ(why.at, 3u);
}

TEST(SjisExactRun, StopsAtTheFirstCharacterThatDoesNotComeBack) {
  const struct {
    std::string sjis;
    size_t run;
  } cases[] = {
      {"plain ASCII", 11}, {"\x95\x5C\x83\x5C\x87\x40\xFB\xFC\xC3", 9},  // 表ソ①髙ﾃ all come back
      {"ab\x87\x90", 2},                                                 // NEC ≒ comes back as the JIS ≒ (81E0h)
      {"a\xED\x40", 1},   // an NEC-selected IBM code comes back as the IBM one
      {"ab\x85\x40", 2},  // an unassigned code: no character
      {"abc\x95", 3},     // a lead byte that ends the text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.sjis));
    EXPECT_EQ(sjis_exact_run(c.sjis.data(), c.sjis.size()), c.run);
  }
}

}  // namespace

namespace {

// Every Shift-JIS character that the export gives back exactly (by
// sjis_exact_run) comes back as its own bytes through the field conversion:
// the export's table and the import's are one.  And those it names as not
// exact are exactly the ones whose UTF-8 form converts to other bytes.
TEST(FieldValue, EveryCharacterTheExportCallsExactComesBackAsItsBytes) {
  int exact = 0, second_forms = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (unsigned second = 0x40; second <= 0xFC; ++second) {
      if (second == 0x7F) continue;
      const char sjis[2] = {static_cast<char>(lead), static_cast<char>(second)};
      const std::string u = sjis_to_utf8(sjis, 2);
      char out[2];
      FieldValueError why;
      const bool converts = field_value_to_sjis(u.data(), u.size(), 2, out, &why) == FIELD_VALUE_OK;
      const bool same = converts && out[0] == sjis[0] && out[1] == sjis[1];
      if (sjis_exact_run(sjis, 2) == 2) {
        ++exact;
        EXPECT_TRUE(same) << std::hex << lead << " " << second;
      } else {
        EXPECT_FALSE(same) << std::hex << lead << " " << second;
        second_forms += converts ? 1 : 0;
      }
    }
  }
  // CP932 has some 7,900 double-byte characters, a few hundred of them
  // second codes of a character (NEC row 13 and the NEC-selected IBM rows).
  EXPECT_GT(exact, 7000);
  EXPECT_GT(second_forms, 300);
  for (unsigned b = 0xA1; b <= 0xDF; ++b) {
    const char k = static_cast<char>(b);
    const std::string u = sjis_to_utf8(&k, 1);
    char out;
    FieldValueError why;
    ASSERT_EQ(field_value_to_sjis(u.data(), u.size(), 1, &out, &why), FIELD_VALUE_OK) << std::hex << b;
    EXPECT_EQ(out, k);
  }
}

}  // namespace

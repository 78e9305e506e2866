#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/fep.h"
#include "console/keys.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "support/key_script.h"
#include "support/screen_text.h"
#include "support/show_bytes.h"

namespace {

class LineInput : public ::testing::Test {
 protected:
  void SetUp() override {
    fep_code = 0;
    keys_restore();
    scr_clear();
    cursor_default();
  }
  void TearDown() override {
    EXPECT_EQ(kbd_script_left(), 0) << "keys of the script were not read";
    fep_code = -1;
    keys_restore();
  }
  // Edit text in a field at (10, 5) with the keys; the buffer afterwards
  // goes to *out.
  int edit(const std::string& text, const KeyScript& keys, std::string* out) {
    char buffer[300];
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    keys.use();
    int r = line_input(10, 5, 14, 14, 7, buffer);
    *out = buffer;
    return r;
  }
};

struct EditCase {
  const char* name;
  std::string before;
  KeyScript keys;
  int result;
  std::string after;
};

constexpr int SHIFT = 1;
constexpr int CTRL = 1;

TEST_F(LineInput, KeysAndResults) {
  const std::string spaces50(50, ' ');
  const EditCase cases[] = {
      {"three letters and RETURN", spaces50, KeyScript().text("abc").key(KEY_CR), 269, "abc" + std::string(47, ' ')},
      {"RETURN at once", "NAME.DBF  ", KeyScript().key(KEY_CR), 13, "NAME.DBF  "},
      {"right then RETURN", "NAME.DBF  ", KeyScript().key(KEY_RIGHT).key(KEY_CR), 269, "NAME.DBF  "},
      {"right then typing overwrites from 1", "NAME.DBF", KeyScript().key(KEY_RIGHT).text("xy").key(KEY_CR), 269,
       "NxyE.DBF"},
      {"ESC undoes, ESC again leaves", "NAME", KeyScript().text("zz").key(KEY_ESC).key(KEY_ESC), 27, "NAME"},
      {"after an undo the first typed character clears again", "NAME",
       KeyScript().text("x").key(KEY_ESC).text("y").key(KEY_CR), 269, "y   "},
      {"ESC at once", "NAME", KeyScript().key(KEY_ESC), 27, "NAME"},
      {"ESC with a lone lead byte at the end", "AB\x88", KeyScript().key(KEY_ESC), 283, "AB "},
      {"RETURN with a lone lead byte at the end", "AB\x88", KeyScript().key(KEY_CR), 269, "AB "},
      {"left at position 0", "NAME", KeyScript().key(KEY_LEFT), -59, "NAME"},
      {"SHIFT+left at position 0", "NAME", KeyScript().key(KEY_LEFT, SHIFT), -59, "NAME"},
      {"SHIFT+left after moving", "NAME", KeyScript().key(KEY_RIGHT).key(KEY_RIGHT).key(KEY_LEFT, SHIFT), -315, "NAME"},
      {"SHIFT+right at position 0", "NAME", KeyScript().key(KEY_RIGHT, SHIFT), -60, "NAME"},
      {"right on the last character", "A", KeyScript().key(KEY_RIGHT), -60, "A"},
      {"right on the last character after moving", "AB", KeyScript().key(KEY_RIGHT).key(KEY_RIGHT), -316, "AB"},
      {"right over a full-width last character", "a漢", KeyScript().key(KEY_RIGHT).key(KEY_RIGHT), -316, "a漢"},
      {"CTRL+X is cursor down", "NAME", KeyScript().key(key_ctrl('X')), -61, "NAME"},
      {"CTRL+E is cursor up", "NAME", KeyScript().key(key_ctrl('E')), -58, "NAME"},
      {"CTRL+C is ROLL UP", "NAME", KeyScript().key(key_ctrl('C')), -54, "NAME"},
      {"CTRL+R is ROLL DOWN", "NAME", KeyScript().key(key_ctrl('R')), -55, "NAME"},
      {"cursor up", "NAME", KeyScript().key(KEY_UP), -58, "NAME"},
      {"HELP", "NAME", KeyScript().key(KEY_HELP), -63, "NAME"},
      {"f1", "NAME", KeyScript().key(KEY_F1), -98, "NAME"},
      {"SHIFT+f10", "NAME", KeyScript().key(KEY_SHIFT_F1 - 9), -139, "NAME"},
      {"vf5", "NAME", KeyScript().key(KEY_VF1 - 4), -112, "NAME"},
      {"CTRL+vf5 after an edit", "NAME", KeyScript().text("q").key(KEY_CTRL_VF1 - 4), -416, "q   "},
      {"keys that mean nothing are ignored", "NAME", KeyScript().key(2).key(0).key(-0x40).key(KEY_VF1 - 5).key(KEY_CR),
       13, "NAME"},
      {"overwrite a lead byte with a single byte", "漢字", KeyScript().key(KEY_RIGHT).text("a").key(KEY_CR), 269,
       "漢a "},
      {"a double-byte character at the last byte does not fit", "abcd",
       KeyScript().key(KEY_RIGHT).key(KEY_RIGHT).key(KEY_RIGHT).text(u8"漢").key(KEY_CR), 269, "abc "},
      {"a double-byte character over two single bytes", "abcd", KeyScript().key(KEY_RIGHT).text(u8"漢").key(KEY_CR),
       269, "a漢d"},
      {"a double-byte character over a single byte and a lead byte", "ab漢",
       KeyScript().key(KEY_RIGHT).text(u8"字").key(KEY_CR), 269, "a字 "},
      {"typing at the end stays on the last character", "abc",
       KeyScript().key(KEY_RIGHT).key(KEY_RIGHT).text("xyz").key(KEY_CR), 269, "abz"},
      {"a double-byte character typed last stays whole", "abcd",
       KeyScript().key(KEY_RIGHT).key(KEY_RIGHT).text(u8"漢字").key(KEY_CR), 269, "ab字"},
      {"insert into a full field drops the last byte", "abcd", KeyScript().key(KEY_INS).text("x").key(KEY_CR), 269,
       "xabc"},
      {"insert cuts a double-byte character at the end to a space", "ab漢",
       KeyScript().key(KEY_INS).text("x").key(KEY_CR), 269, "xab "},
      {"insert a double-byte character", "abcd", KeyScript().key(key_ctrl('O')).text(u8"漢").key(KEY_CR), 269, "漢ab"},
      {"INS twice is overwrite again", "abcd", KeyScript().key(KEY_INS).key(KEY_INS).text("x").key(KEY_CR), 269,
       "xbcd"},
      {"BS at position 0 does nothing", "NAME", KeyScript().key(KEY_BS).key(KEY_CR), 13, "NAME"},
      {"BS after a double-byte character", "漢ab", KeyScript().key(KEY_RIGHT).key(KEY_BS).key(KEY_CR), 269, "ab  "},
      {"BS after a single byte", "abcd", KeyScript().key(KEY_RIGHT).key(KEY_RIGHT).key(KEY_BS).key(KEY_CR), 269,
       "acd "},
      {"DEL a double-byte character", "漢ab", KeyScript().key(KEY_DEL).key(KEY_CR), 269, "ab  "},
      {"CTRL+G deletes", "abcd", KeyScript().key(key_ctrl('G')).key(KEY_CR), 269, "bcd "},
      {"HOME/CLR blanks the field", "NAME", KeyScript().key(KEY_HOME).key(KEY_CR), 269, "    "},
      {"SHIFT+HOME/CLR blanks the field", "NAME", KeyScript().key(KEY_CLR).key(KEY_CR), 269, "    "},
      {"HOME puts the cursor on the first byte", "NAME",
       KeyScript().key(KEY_RIGHT).key(KEY_RIGHT).key(key_ctrl('Y')).text("x").key(KEY_CR), 269, "x   "},
      {"left steps over a double-byte character", "ab漢c",
       KeyScript().key(KEY_RIGHT).key(KEY_RIGHT).key(KEY_RIGHT).key(KEY_LEFT).text("x").key(KEY_CR), 269, "abx c"},
      {"CTRL+S moves left", "abcd", KeyScript().key(KEY_RIGHT).key(KEY_RIGHT).key(key_ctrl('S')).text("x").key(KEY_CR),
       269, "axcd"},
      {"CTRL+A goes to the start", "abcd",
       KeyScript().key(KEY_RIGHT).key(KEY_RIGHT).key(key_ctrl('A')).text("x").key(KEY_CR), 269, "xbcd"},
      {"CTRL+left goes to the start", "abcd",
       KeyScript().key(KEY_RIGHT).key(KEY_RIGHT).key(KEY_LEFT, 0, CTRL).text("x").key(KEY_CR), 269, "xbcd"},
      {"CTRL+F goes to the last character", "abc漢", KeyScript().key(key_ctrl('F')).text("x").key(KEY_CR), 269,
       "abcx "},
      {"CTRL+right goes to the last byte", "abcde", KeyScript().key(KEY_RIGHT, 0, CTRL).text("x").key(KEY_CR), 269,
       "abcdx"},
      {"CTRL+D moves right", "abcd", KeyScript().key(key_ctrl('D')).text("x").key(KEY_CR), 269, "axcd"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": field " + show(c.before));
    std::string after;
    EXPECT_EQ(edit(c.before, c.keys, &after), c.result);
    EXPECT_EQ(after, c.after) << show(after);
    EXPECT_EQ(kbd_script_left(), 0);
  }
}

TEST_F(LineInput, LeavesTheFieldInTheDoneColourWithTheCursorHidden) {
  std::string after;
  EXPECT_EQ(edit("NAME", KeyScript().text("ab").key(KEY_CR), &after), 269);
  EXPECT_EQ(screen_sjis(10, 5, 4), "ab  ");
  for (int col = 10; col < 14; ++col) EXPECT_EQ(screen_attr(col, 5), 0xE1) << "column " << col;
  EXPECT_EQ(screen_attr(14, 5), 0xE1);
  EXPECT_EQ(cursor_state().shown, 0);
  EXPECT_EQ(cursor_state().top, 0);
  EXPECT_EQ(keys_taken(), 0);
}

TEST_F(LineInput, InsertModeCursorGoesBackToTopLineZero) {
  std::string after;
  EXPECT_EQ(edit("NAME", KeyScript().key(KEY_INS).key(KEY_CR), &after), 269);
  EXPECT_EQ(cursor_state().top, 0);
}

TEST_F(LineInput, KeyModeStaysOnWhenTheCallerHadIt) {
  keys_take();
  std::string after;
  EXPECT_EQ(edit("NAME", KeyScript().key(KEY_DOWN), &after), -61);
  EXPECT_EQ(keys_taken(), 1);
}

struct RefusedCase {
  int col, row;
  std::string text;
};

TEST_F(LineInput, RefusedCallsShowNothing) {
  const RefusedCase cases[] = {
      {10, 5, ""},        {10, 5, std::string(258, 'a')}, {80, 5, "a"}, {-1, 5, "a"}, {0, 25, "a"}, {0, -1, "a"},
      {75, 24, "abcdef"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.col << "," << c.row << " width " << c.text.size());
    scr_clear();
    char buffer[300];
    std::snprintf(buffer, sizeof buffer, "%s", c.text.c_str());
    KeyScript().key(KEY_CR).use();
    EXPECT_EQ(line_input(c.col, c.row, 14, 14, 7, buffer), 1);
    EXPECT_EQ(kbd_script_left(), 1);
    EXPECT_EQ(screen_row_sjis(c.row >= 0 && c.row < 25 ? c.row : 0), std::string(80, ' '));
    EXPECT_EQ(keys_taken(), 0);
    kbd_use_script({});
  }
}

TEST_F(LineInput, FieldEndingOnTheLastCellAndTheWidestField) {
  char buffer[300] = "abcde";
  KeyScript().key(KEY_CR).use();
  // The caller holds the key mode, so the bottom row is not put back as it
  // was when the mode was switched on.
  keys_take();
  EXPECT_EQ(line_input(75, 24, 14, 14, 7, buffer), 13);
  EXPECT_EQ(screen_sjis(75, 24, 5), "abcde");
  keys_restore();

  std::string wide(257, 'w');
  std::snprintf(buffer, sizeof buffer, "%s", wide.c_str());
  KeyScript().key(KEY_RIGHT, 0, CTRL).text(u8"漢").key(KEY_CR).use();
  EXPECT_EQ(line_input(0, 10, 14, 14, 7, buffer), 269);
  EXPECT_EQ(std::string(buffer), std::string(256, 'w') + " ");
}

TEST_F(LineInput, AtokReadsThroughTheBiosWithTheKeyModeOff) {
  ASSERT_EQ(setenv("FEP", "ATOK7", 1), 0);
  fep_code = -1;
  std::string after;
  EXPECT_EQ(edit("NAME", KeyScript().text(u8"漢").key(KEY_RIGHT).text("x").key(KEY_DOWN), &after), -317);
  EXPECT_EQ(fep_code, 1);
  EXPECT_EQ(after, "漢 x");
  EXPECT_EQ(keys_taken(), 0);

  // Detected once: a later change of FEP is not looked at.
  ASSERT_EQ(setenv("FEP", "VJE", 1), 0);
  EXPECT_EQ(edit("NAME", KeyScript().key(KEY_UP), &after), -58);
  EXPECT_EQ(fep_code, 1);
  unsetenv("FEP");
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "maint/frame.h"
#include "support/key_script.h"
#include "support/screen_text.h"

namespace {

// Keys are typed as UTF-8, as the terminal sends them.
const char* utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

struct MenuCase {
  const char* name;
  KeyScript keys;
  int choice;
  int bar_row;
};

MenuCase menu_case(const char* name, KeyScript keys, int choice, int bar_row) {
  return MenuCase{name, keys, choice, bar_row};
}

KeyScript down(int n) {
  KeyScript k;
  for (int i = 0; i < n; ++i) k.key(KEY_DOWN);
  return k;
}

TEST(MaintMenu, CursorKeysMoveOneItemWithoutWrapping) {
  const MenuCase cases[] = {
      menu_case("Enter at once", KeyScript().key(KEY_CR), 1, 6),
      menu_case("down", KeyScript().key(KEY_DOWN).key(KEY_CR), 2, 8),
      menu_case("down twice", down(2).key(KEY_CR), 3, 10),
      menu_case("down three times", down(3).key(KEY_CR), 4, 12),
      menu_case("down four times", down(4).key(KEY_CR), 5, 14),
      menu_case("down past the last", down(7).key(KEY_CR), 5, 14),
      menu_case("up on the first", KeyScript().key(KEY_UP).key(KEY_CR), 1, 6),
      menu_case("down up", KeyScript().key(KEY_DOWN).key(KEY_UP).key(KEY_CR), 1, 6),
      menu_case("last, then up", down(6).key(KEY_UP).key(KEY_CR), 4, 12),
      menu_case("Esc", KeyScript().key(KEY_ESC), 0, 6),
      menu_case("down then Esc", down(2).key(KEY_ESC), 0, 10),
      menu_case("letters and digits", KeyScript().text("j2 ").key(KEY_CR), 1, 6),
      menu_case("function keys", KeyScript().key(KEY_DOWN).key(KEY_F1).key(KEY_F1 - 9).key(KEY_SHIFT_F1).key(KEY_CR), 2,
                8),
      menu_case("other cursor keys",
                KeyScript()
                    .key(KEY_DOWN)
                    .key(KEY_LEFT)
                    .key(KEY_RIGHT)
                    .key(KEY_HOME)
                    .key(KEY_ROLLUP)
                    .key(KEY_ROLLDOWN)
                    .key(KEY_HELP)
                    .key(KEY_CR),
                2, 8),
      menu_case("CTRL+X and CTRL+E are no cursor keys here",
                KeyScript().key(key_ctrl('X')).key(key_ctrl('E')).key(KEY_CR), 1, 6),
      menu_case("a kanji", KeyScript().text(utf8(u8"漢")).key(KEY_CR), 1, 6),
  };
  for (const MenuCase& c : cases) {
    scr_clear();
    c.keys.use();
    EXPECT_EQ(maint_menu(), c.choice) << c.name;
    EXPECT_EQ(kbd_script_left(), 0) << c.name;
    EXPECT_EQ(keys_taken(), 0) << c.name << ": key mode left on";
    for (int row = 6; row <= 14; row += 2) {
      uint8_t want = scr_colour_attr(row == c.bar_row ? 16 : 7);
      for (int col = 16; col < 64; ++col)
        ASSERT_EQ(screen_attr(col, row), want) << c.name << ": row " << row << " column " << col;
      EXPECT_EQ(screen_attr(15, row), scr_colour_attr(7)) << c.name << ": row " << row;
      EXPECT_EQ(screen_attr(64, row), scr_colour_attr(7)) << c.name << ": row " << row;
    }
  }
}

TEST(MaintMenu, TextsStandAtTheirRowsAndColumns) {
  scr_clear();
  KeyScript().key(KEY_ESC).use();
  maint_menu();
  struct Line {
    int col, row;
    std::string text;
  };
  const Line lines[] = {
      {19, 3, "《Ｐｅｌｍｏｒａ用ファイルメンテナンス》"},
      {16, 6, "新規データーベースファイルの作成"},
      {16, 8, "削除マークが設定された固定長レコードを削除"},
      {16, 10, "固定長／不定長レコードの全削除"},
      {16, 12, "新規ファイルを作成して\x81\x40既存データーを整理コピー"},
      {16, 14, "作業終了してＭＳ－ＤＯＳに戻ります"},
      {16, 16, "( \x81\xAA\x81\xABで選択\x81\x40Ｃｒで決定 )"},
  };
  for (const Line& l : lines) {
    EXPECT_EQ(screen_sjis(l.col, l.row, static_cast<int>(l.text.size())), l.text) << "row " << l.row;
    EXPECT_EQ(screen_sjis(l.col - 1, l.row, 1), " ") << "row " << l.row;
    EXPECT_EQ(screen_attr(l.col, l.row + 1), scr_colour_attr(7)) << "row " << l.row;
  }
  // The widest item fills the bar exactly.
  EXPECT_EQ(screen_sjis(64, 12, 1), " ");
  EXPECT_NE(screen_sjis(62, 12, 2), "  ");
}

}  // namespace

// Pelmaint's frame: the console prepared for full-screen work, the main menu
// shown once, at most one job, and the console given back.
#include "maint/frame.h"

#include "console/keys.h"
#include "console/screen.h"
#include "maint/colours.h"
#include "maint/handles.h"
#include "maint/jobs.h"

namespace {

constexpr int MENU_COL = 16;
// The choices, one every second row from FIRST_ROW: choice n (from 1) is on
// row FIRST_ROW + 2 * (n - 1).
constexpr const char* CHOICES[] = {
    "新規データーベースファイルの作成",   "削除マークが設定された固定長レコードを削除",
    "固定長／不定長レコードの全削除",     "新規ファイルを作成して　既存データーを整理コピー",
    "作業終了してＭＳ－ＤＯＳに戻ります",
};
constexpr int CHOICE_COUNT = sizeof CHOICES / sizeof CHOICES[0];
constexpr int FIRST_ROW = 6;
constexpr int LAST_ROW = FIRST_ROW + 2 * (CHOICE_COUNT - 1);
constexpr int BAR_CELLS = 48;
constexpr int BAR_COLOUR = COLOUR_HIGHLIGHT;
constexpr int TEXT_COLOUR = COLOUR_TEXT;

void draw_menu() {
  scr_puts(MENU_COL + 3, FIRST_ROW - 3, TEXT_COLOUR, "《Ｐｅｌｍｏｒａ用ファイルメンテナンス》");
  for (int i = 0; i < CHOICE_COUNT; ++i) scr_puts(MENU_COL, FIRST_ROW + 2 * i, TEXT_COLOUR, CHOICES[i]);
  scr_puts(MENU_COL, LAST_ROW + 2, TEXT_COLOUR, "( ↑↓で選択　Ｃｒで決定 )");
}

// Why take and give back around every single key: the keyboard's own key
// assignments are to be in force at every other moment.
int read_menu_key() {
  keys_take();
  int key = kbd_getkey();
  keys_restore();
  return key;
}

}  // namespace

int maint_menu() {
  draw_menu();
  int row = FIRST_ROW;
  int choice = 1;
  scr_attr(MENU_COL, row, BAR_CELLS, BAR_COLOUR);
  for (;;) {
    int key = read_menu_key();
    if (key == KEY_DOWN && row < LAST_ROW) {
      scr_attr(MENU_COL, row, BAR_CELLS, TEXT_COLOUR);
      row += 2;
      ++choice;
      scr_attr(MENU_COL, row, BAR_CELLS, BAR_COLOUR);
    } else if (key == KEY_UP && row > FIRST_ROW) {
      scr_attr(MENU_COL, row, BAR_CELLS, TEXT_COLOUR);
      row -= 2;
      --choice;
      scr_attr(MENU_COL, row, BAR_CELLS, BAR_COLOUR);
    } else if (key == KEY_CR) {
      return choice;
    } else if (key == KEY_ESC) {
      return 0;
    }
  }
}

void maint_dispatch() {
  switch (maint_menu()) {
    case 1: maint_create(); break;
    case 2: maint_remove_marked(); break;
    case 3: maint_delete_all(); break;
    case 4: maint_copy_compact(); break;
    default: break;  // 0 (Esc) and 5 end the program
  }
}

int maint_run() {
  con_lines25();
  con_fkeys_off();
  scr_clear();
  cursor_form(0, -1, -1, -1, -1);
  maint_dispatch();
  // Closing a handle that is not open is harmless; the results do not matter.
  db_close(&main_table);
  db_close(&copy_table);
  dbt_close(&main_memo);
  dbt_close(&copy_memo);
  cursor_move(0, 0);
  scr_clear();
  con_fkeys_on();
  cursor_default();
  return 0;
}

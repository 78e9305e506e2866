// Menu choice 2: pack an existing table in place, removing every record whose
// deletion flag is not a space.  The memo file is opened and closed with the
// table but never changed, so the texts of removed records stay in it.
#include <cstring>

#include "console/keys.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "db/memo.h"
#include "db/table.h"
#include "maint/dialogs.h"
#include "maint/handles.h"
#include "maint/job_name_check.h"
#include "maint/jobs.h"
#include "maint/name_frame.h"

namespace {

struct ScreenText {
  int col, row;
  const char* text;
};

const ScreenText REMOVE_TEXTS[] = {
    {2, 1, "《削除マークのついた固定長データー部分の除去》"},
    {2, 3, "削除マークのつけられた固定長部分のレコードをファイルから除去します"},
    {2, 4, "この作業を行った後には削除レコードの復活は出来ませんが"},
    {2, 5, "不定長部分のファイルは保存されています　万が一の場合はデバッガー等で"},
    {2, 6, "切り出すことが可能です"},
    {2, 8, "対象とするデーターベースファイルのドライブやパス／拡張子(.DBF)迄"},
    {2, 9, "正確に入力して下さい　［ＥＳＣ］で中止します"},
};

const char REMOVE_PROMPT[] = "データーベースの名称を.DBF迄正確に入力して下さい        ";
static_assert(sizeof(REMOVE_PROMPT) - 1 == 56, "the frame prompt fills its 56 bytes");

const char REMOVE_DONE[] = "レコードの削除作業を終了しました";
const char REMOVE_FAILED[] = "レコードの削除が出来ませんでした";
const char KEY_PROMPT[] = "確認後どれかキーを押して下さい";

}  // namespace

int job_remove_marked() {
  char name[51];
  std::memset(name, ' ', 50);
  name[50] = '\0';

  scr_clear();
  for (const ScreenText& t : REMOVE_TEXTS) scr_puts(t.col, t.row, 7, t.text);
  name_frame_draw(2, 11, REMOVE_PROMPT);

  int key = line_input(4, 13, 14, 14, 7, name);
  if (!job_check_name(name, key, JOB_NAME_EXISTING)) return 0;
  if (!open_db_pair(name)) return 0;

  if (ask_yes_no(15, 2)) {
    int packed = db_pack(&main_table);
    scr_puts(2, 15, 6, packed == DB_OK ? REMOVE_DONE : REMOVE_FAILED);
  }
  db_close(&main_table);
  dbt_close(&main_memo);

  scr_puts(2, 17, 35, KEY_PROMPT);
  kbd_read_byte();
  return 1;
}

// Menu choice 2: pack an existing table in place, removing every record whose
// deletion flag is not a space.  The memo file is opened and closed with the
// table but never changed, so the texts of removed records stay in it.
#include <cstdint>
#include <cstring>

#include "console/line_input.h"
#include "console/screen.h"
#include "db/memo.h"
#include "db/table.h"
#include "jobs/open_pair.h"
#include "jobs/pack.h"
#include "maint/ask_yes_no.h"
#include "maint/colours.h"
#include "maint/handles.h"
#include "maint/job_name_check.h"
#include "maint/job_screen.h"
#include "maint/jobs.h"
#include "maint/name_frame.h"
#include "maint/progress_row.h"

namespace {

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
const char REMOVE_PROGRESS[] = "レコードを整理しています";

// Records read between two looks at the clock.
constexpr int32_t PACK_SLICE = 4096;

// The pack of main_table, in slices with the progress row between them.
// Why a hold of its own around the pack's: the row is taken away before a
// termination that arrived acts.
int pack_showing_progress() {
  HeldProgressRow shown(REMOVE_PROGRESS);
  return job_pack_in_place(&main_table, PACK_SLICE, progress_row_show, &shown.row);
}

}  // namespace

int maint_remove_marked() {
  char name[51];
  std::memset(name, ' ', 50);
  name[50] = '\0';

  maint_screen_draw(REMOVE_TEXTS);
  name_frame_draw(2, 11, REMOVE_PROMPT);

  int key = line_input(4, 13, COLOUR_FIELD, COLOUR_FIELD, COLOUR_TEXT, name);
  if (!maint_take_name(name, key)) return 0;
  if (!maint_passed(job_open_existing(name, &main_table, &main_memo))) return 0;

  if (ask_yes_no(15, 2)) {
    // A termination that arrives while records move acts once the table is
    // packed (job_pack_in_place).
    int packed = pack_showing_progress();
    scr_puts(2, 15, COLOUR_DONE, packed == DB_OK ? REMOVE_DONE : REMOVE_FAILED);
  }
  db_close(&main_table);
  dbt_close(&main_memo);

  maint_key_prompt(17);
  return 1;
}

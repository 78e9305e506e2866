// Menu choice 3: empty an existing database.  The table and its memo file are
// made anew over the old ones, with a caption record that carries the
// captions the old record 1 had and a new help record.
#include <cstring>

#include "console/line_input.h"
#include "console/screen.h"
#include "db/memo.h"
#include "db/table.h"
#include "jobs/new_database.h"
#include "jobs/open_pair.h"
#include "maint/ask_yes_no.h"
#include "maint/captions.h"
#include "maint/colours.h"
#include "maint/handles.h"
#include "maint/job_name_check.h"
#include "maint/job_screen.h"
#include "maint/jobs.h"
#include "maint/name_frame.h"

namespace {

const ScreenText DELETE_TEXTS[] = {
    {2, 1, "《固定長／不定長データーベースレコードの全削除》"},
    {2, 3, "削除マークの有無にかかわらず全レコードを除去します"},
    {2, 4, "この作業を行った後にはレコードの復活は出来ません"},
    {2, 5, "不定長部分のファイルデーターもすべて失われます"},
    {2, 6, "実行にあたり十分ご注意下さい"},
    {2, 8, "対象とするデーターベースファイルのドライブやパス／拡張子(.DBF)迄"},
    {2, 9, "正確に入力して下さい　［ＥＳＣ］で中止します"},
};

const char DELETE_PROMPT[] = "全削除するデーターベースの名称を正確に入力して下さい    ";
static_assert(sizeof(DELETE_PROMPT) - 1 == 56, "the frame prompt fills its 56 bytes");

const char DELETE_DONE[] = "レコードの全削除作業を終了しました";

}  // namespace

int maint_delete_all() {
  char name[51];
  std::memset(name, ' ', 50);
  name[50] = '\0';
  captions_clear();

  maint_screen_draw(DELETE_TEXTS);
  name_frame_draw(2, 11, DELETE_PROMPT);

  int key = line_input(4, 13, COLOUR_FIELD, COLOUR_FIELD, COLOUR_TEXT, name);
  if (!maint_take_name(name, key)) return 0;
  if (!maint_passed(job_open_existing(name, &main_table, &main_memo))) return 0;
  JobOldFiles old{};
  // The database is closed again while the question is asked.
  if (!maint_passed(maint_keep_old_database(name, &old))) return 0;

  if (!ask_yes_no(15, 2)) {
    maint_key_prompt(17);
    return 1;
  }
  // Why again: only the files checked before the question are made anew.
  if (!maint_passed(job_same_old_files(name, &old))) return 0;
  if (!maint_work_done(job_write_new_database(name, kept_captions(), &main_table, &main_memo, &old))) return 0;
  scr_puts(2, 15, COLOUR_DONE, DELETE_DONE);
  maint_key_prompt(17);
  return 1;
}

// Menu choice 1: a new, empty Pelmora database with its caption record and
// its help record, the help text in the new memo file from block 1.
//
// Nothing is written before the user answers Yes (the checks only settle what
// a killed pelmo new of the name left).  From then on the files are written
// in place in this order: table, memo file, record 1, help text, record 2; a
// failure on the way leaves what was written so far.
#include <cstring>

#include "console/line_input.h"
#include "console/screen.h"
#include "jobs/new_database.h"
#include "maint/ask_yes_no.h"
#include "maint/colours.h"
#include "maint/frame.h"
#include "maint/handles.h"
#include "maint/job_name_check.h"
#include "maint/job_screen.h"
#include "maint/jobs.h"
#include "maint/name_frame.h"

namespace {

constexpr int FIELD_BYTES = 50;

const ScreenText CREATE_TEXTS[] = {
    {2, 1, "《新規にデーターベースファイルを作成します》"},
    {2, 3, "新規に作成するファイル名称はフルパスで指定します"},
    {2, 5, "ファイルの拡張子は必ず【．ＤＢＦ】にする必要があります　省略は出来ません"},
    {2, 7, "既に同名のデーターベースファイルが存在する場合は　作成されません"},
    {2, 9, "［ＥＳＣ］キーで中止します"},
};

const char CREATE_PROMPT[] = "新規作成データーベースの名称を.DBF迄正確に入力して下さい";
static_assert(sizeof(CREATE_PROMPT) - 1 == 56, "the frame prompt fills its 56 bytes");

}  // namespace

int maint_create() {
  char name[FIELD_BYTES + 1];
  std::memset(name, ' ', FIELD_BYTES);
  name[FIELD_BYTES] = 0;
  maint_screen_draw(CREATE_TEXTS);
  name_frame_draw(2, 11, CREATE_PROMPT);
  int key = line_input(4, 13, COLOUR_FIELD, COLOUR_FIELD, COLOUR_TEXT, name);
  if (!maint_take_name(name, key)) return 0;
  if (!maint_passed(job_create_check(name))) return 0;
  if (!ask_yes_no(15, 2)) return 0;
  JobStop stop = job_write_new_database(name, JOB_CREATE_IN_PLACE, &main_table, &main_memo);
  if (!maint_work_done(stop)) return 0;
  scr_puts(2, 15, COLOUR_DONE, "指定データーベースファイルの作成を完了しました");
  maint_key_prompt(16);
  return 1;
}

// Menu choice 4: copy an existing database into a new one without its
// deletion-marked records; the new memo file holds only the texts of the
// copied records, one after the other from block 1.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/keys.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "db/memo.h"
#include "db/table.h"
#include "jobs/copy.h"
#include "maint/ask_yes_no.h"
#include "maint/colours.h"
#include "maint/handles.h"
#include "maint/job_name_check.h"
#include "maint/job_screen.h"
#include "maint/jobs.h"
#include "maint/msg_box.h"
#include "maint/name_frame.h"
#include "maint/progress_row.h"

namespace {

const ScreenText COPY_TEXTS[] = {
    {2, 0, "《新規ファイルを作成して　既存ファイルを整理コピー》"},
    {2, 2, "削除マークの有る固定長レコードを除外し　不定長ファイルも整理します"},
    {2, 3, "この作業はディスクに十分な空き容量が無いと出来ません"},
    {2, 5, "実行にあたり十分ご注意下さい"},
    {2, 7, "対象とするデーターベースファイルのドライブやパス／拡張子(.DBF)迄"},
    {2, 8, "正確に入力して下さい　［ＥＳＣ］で中止します"},
};

const char SOURCE_PROMPT[] = "コピー元のデーターベースの名称を正確に入力して下さい    ";
const char TARGET_PROMPT[] = "コピー先の新規データーベースの名称を正確に入力して下さい";
static_assert(sizeof(SOURCE_PROMPT) - 1 == 56, "the frame prompt fills its 56 bytes");
static_assert(sizeof(TARGET_PROMPT) - 1 == 56, "the frame prompt fills its 56 bytes");

const char COPY_DONE_TEXT[] = "レコードの全コピー作業を終了しました";

// Source records copied between two looks at the clock.
constexpr int32_t COPY_SLICE = 256;
const char COPY_PROGRESS[] = "レコードをコピーしています";

// Taken from the heap at the start to prove the memory is there, and kept
// for the run.  Why volatile: the block is never used, and the compiler may
// drop an allocation whose result nobody keeps.
constexpr size_t COPY_MEMORY_TEST = 32000;
void* volatile memory_test_block = nullptr;

void close_all() {
  db_close(&main_table);
  db_close(&copy_table);
  dbt_close(&main_memo);
  dbt_close(&copy_memo);
}

// The copy into the main and copy handles with the progress row.  A
// termination that arrives while the target is written stops the copy after
// the record it is at, and the target, which would read as a valid database
// though partial, is removed before the program ends by the signal
// (job_copy_run), once the row is taken away.  Nothing waits for a key
// meanwhile.
CopyOutcome copy_showing_progress(const char* source, const char* target) {
  HeldProgressRow shown(COPY_PROGRESS);
  return job_copy_run(source, target, &main_table, &main_memo, &copy_table, &copy_memo, COPY_SLICE, progress_row_show,
                      &shown.row);
}

// Everything after the memory test.
int copy_compact(char* source, char* target) {
  maint_screen_draw(COPY_TEXTS);
  name_frame_draw(2, 10, SOURCE_PROMPT);

  int key = line_input(4, 12, COLOUR_FIELD, COLOUR_FIELD, COLOUR_TEXT, source);
  if (!maint_take_name(source, key)) return 0;
  if (!maint_passed(job_copy_check_source(source, &main_table, &main_memo))) return 0;

  beep();
  name_frame_draw(4, 13, TARGET_PROMPT);
  key = line_input(6, 15, COLOUR_HIGHLIGHT, COLOUR_HIGHLIGHT, COLOUR_TEXT, target);
  if (!maint_take_name(target, key)) return 0;
  if (!maint_passed(job_copy_check_target(source, target))) return 0;
  if (!ask_yes_no(17, 2)) {
    maint_key_prompt(18);
    return 1;
  }

  const CopyOutcome out = copy_showing_progress(source, target);
  // A failure leaves the handles open for the exit sequence to close.
  if (!maint_passed(out.code)) return 0;
  if (out.status == COPY_STOPPED) {
    // A source record that cannot be read ends the program here.
    maint_work_done(out.stop);
    close_all();
    return 0;
  }

  scr_puts(2, 17, COLOUR_DONE, COPY_DONE_TEXT);
  maint_key_prompt(18);
  return 1;
}

}  // namespace

int maint_copy_compact() {
  char source[51];
  char target[51];
  std::memset(source, ' ', 50);
  source[50] = '\0';
  std::memset(target, ' ', 50);
  target[50] = '\0';

  if (!memory_test_block) memory_test_block = std::malloc(COPY_MEMORY_TEST);
  if (!memory_test_block) {
    msg_box(MSG_ROW, MSG_COL, MSG_NO_MEMORY);
    return 0;
  }
  return copy_compact(source, target);
}

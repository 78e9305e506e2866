// Menu choice 4: copy an existing database into a new one without its
// deletion-marked records; the new memo file holds only the texts of the
// copied records, one after the other from block 1.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/keys.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/file.h"
#include "maint/copy_records.h"
#include "maint/dialogs.h"
#include "maint/handles.h"
#include "maint/job_name_check.h"
#include "maint/jobs.h"
#include "maint/name_frame.h"
#include "maint/names.h"

namespace {

struct ScreenText {
  int col, row;
  const char* text;
};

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

const char COPY_DONE[] = "レコードの全コピー作業を終了しました";
const char KEY_PROMPT[] = "確認後どれかキーを押して下さい";

// Room the copy needs besides the two source files, on the target's file
// system and, for the work file, in the current directory.
constexpr int32_t COPY_SPARE_BYTES = 120000;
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

// Source sizes plus the spare bytes, as a 32-bit sum (files not found count 0).
int32_t space_needed(char* source) {
  uint32_t need = static_cast<uint32_t>(file_size(source));
  char replaced = name_to_memo(source);
  need += static_cast<uint32_t>(file_size(source));
  name_restore_table(source, replaced);
  need += static_cast<uint32_t>(COPY_SPARE_BYTES);
  return static_cast<int32_t>(need);
}

// Create the empty target files and open all four.  Returns 1, or 0 after
// the message of the failing step.
int open_both(char* source, char* target) {
  if (db_create(target, LAYOUT_FIELD_COUNT, LAYOUT_FIELDS) != DB_OK) {
    msg_box(MSG_ROW, MSG_COL, MSG_CANNOT_OPEN);
    return 0;
  }
  char replaced = name_to_memo(target);
  int memo_made = dbt_create(target);
  name_restore_table(target, replaced);
  if (memo_made != DB_OK) {
    msg_box(MSG_ROW, MSG_COL, MSG_DBT_CANNOT_OPEN);
    return 0;
  }
  if (!open_db_pair2(target)) return 0;
  return open_db_pair(source);
}

// Everything after the memory test.
int copy_compact(char* source, char* target) {
  scr_clear();
  for (const ScreenText& t : COPY_TEXTS) scr_puts(t.col, t.row, 7, t.text);
  name_frame_draw(2, 10, SOURCE_PROMPT);

  int key = line_input(4, 12, 14, 14, 7, source);
  if (!job_check_name(source, key, JOB_NAME_EXISTING)) return 0;
  // Why: opening only tests that the source is a Pelmora database.
  if (!open_db_pair(source)) return 0;
  db_close(&main_table);
  dbt_close(&main_memo);

  beep();
  name_frame_draw(4, 13, TARGET_PROMPT);
  key = line_input(6, 15, 16, 16, 7, target);
  if (!job_check_name(target, key, JOB_NAME_NEW)) return 0;
  // Why: creating the target's memo file would empty a memo file of that
  // name, and with it the texts of another table.
  if (host_path_exists(name_memo_of(target).c_str())) {
    msg_box(MSG_ROW, MSG_COL, MSG_NAME_CLASH);
    return 0;
  }

  if (!has_disk_space(target, space_needed(source))) {
    msg_box(MSG_ROW, MSG_COL, MSG_DISK_SPACE);
    return 0;
  }
  char current_dir[] = " ";
  if (!has_disk_space(current_dir, COPY_SPARE_BYTES)) {
    msg_box(MSG_ROW, MSG_COL, MSG_DISK_SPACE);
    return 0;
  }
  if (!ask_yes_no(17, 2)) {
    scr_puts(2, 18, 35, KEY_PROMPT);
    kbd_read_byte();
    return 1;
  }

  if (!open_both(source, target)) return 0;
  int32_t count = db_reccount(&main_table);
  if (count <= LAYOUT_HELP_RECORD) {
    // The four handles stay open for the exit sequence to close.
    msg_box(MSG_ROW, MSG_COL, MSG_BAD_STRUCTURE);
    return 0;
  }
  if (copy_records(count) != DB_OK) {
    msg_box(MSG_ROW, MSG_COL, MSG_DRIVE_ERROR);
    close_all();
    return 0;
  }
  db_close(&main_table);
  dbt_close(&main_memo);
  db_close(&copy_table);
  dbt_close(&copy_memo);

  scr_puts(2, 17, 6, COPY_DONE);
  scr_puts(2, 18, 35, KEY_PROMPT);
  kbd_read_byte();
  return 1;
}

}  // namespace

int job_copy_compact() {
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

// Menu choice 1: a new, empty Pelmora database with its caption record and
// its help record, the help text in the new memo file from block 1.
//
// Nothing is written before the user answers Yes.  From then on the files are
// written in this order: table, memo file, record 1, help text, record 2; a
// failure on the way leaves what was written so far.
#include <cstring>
#include <string>

#include "console/keys.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "db/layout.h"
#include "host/file.h"
#include "maint/dialogs.h"
#include "maint/frame.h"
#include "maint/handles.h"
#include "maint/job_name_check.h"
#include "maint/jobs.h"
#include "maint/name_frame.h"
#include "maint/names.h"

namespace {

constexpr int FIELD_BYTES = 50;
constexpr int32_t SPACE_NEEDED = 16000;

void draw_screen() {
  scr_clear();
  scr_puts(2, 1, 7, "《新規にデーターベースファイルを作成します》");
  scr_puts(2, 3, 7, "新規に作成するファイル名称はフルパスで指定します");
  scr_puts(2, 5, 7, "ファイルの拡張子は必ず【．ＤＢＦ】にする必要があります　省略は出来ません");
  scr_puts(2, 7, 7, "既に同名のデーターベースファイルが存在する場合は　作成されません");
  scr_puts(2, 9, 7, "［ＥＳＣ］キーで中止します");
  name_frame_draw(2, 11, "新規作成データーベースの名称を.DBF迄正確に入力して下さい");
}

// The checks of a new name after those every job makes: a memo name of its
// own that nothing holds yet, and room on its file system.  1 when the name
// may be created, 0 after its message.
int name_is_free(char* name) {
  std::string memo_name = name_memo_of(name);
  // Why: a name that ends in "T" is its own memo name, and the memo file
  // would be made over the new table.
  if (memo_name == name) {
    msg_box(MSG_ROW, MSG_COL, MSG_BAD_NAME);
    return 0;
  }
  // Why: creating the memo file would empty a memo file that is already
  // there, and with it the texts of another table.
  if (host_path_exists(memo_name.c_str())) {
    msg_box(MSG_ROW, MSG_COL, MSG_NAME_CLASH);
    return 0;
  }
  if (!has_disk_space(name, SPACE_NEEDED)) {
    msg_box(MSG_ROW, MSG_COL, MSG_DISK_SPACE);
    return 0;
  }
  return 1;
}

// Both files made and opened into main_table and main_memo; 0 after the
// message of the step that failed.
int create_files(char* name) {
  if (db_create(name, LAYOUT_FIELD_COUNT, LAYOUT_FIELDS) != DB_OK) {
    msg_box(MSG_ROW, MSG_COL, MSG_CANNOT_OPEN);
    return 0;
  }
  char replaced = name_to_memo(name);
  int made = dbt_create(name);
  name_restore_table(name, replaced);
  if (made != DB_OK) {
    msg_box(MSG_ROW, MSG_COL, MSG_DBT_CANNOT_OPEN);
    return 0;
  }
  return open_db_pair(name);
}

void append_caption_record() {
  const char* values[LAYOUT_FIELD_COUNT] = {"", "", "", ""};
  for (int i = 0; i < 5; ++i) values[4 + i] = LAYOUT_CAPTIONS[i];
  values[9] = "";
  char image[LAYOUT_RECORD_LENGTH];
  layout_format_record(image, values);
  maint_record_failure_rule(db_append(&main_table, image));
}

// The help text as the first memo text, then the help record that names it.
// 0 when the help text could not be written (both files closed).
int append_help_record() {
  int32_t block = 0;
  auto length = static_cast<uint16_t>(std::strlen(LAYOUT_HELP_TEXT));
  if (dbt_write_append(&main_memo, &block, LAYOUT_HELP_TEXT, length) != DB_OK) {
    msg_box(MSG_ROW, MSG_COL, MSG_DBT_CANNOT_OPEN);
    db_close(&main_table);
    dbt_close(&main_memo);
    return 0;
  }
  char source_list[11];
  layout_format_block(source_list, block);
  const char* values[LAYOUT_FIELD_COUNT] = {LAYOUT_HELP_NAME, "", "", "", LAYOUT_HELP_NOTICE,
                                            "", "", "", "", source_list};
  char image[LAYOUT_RECORD_LENGTH];
  layout_format_record(image, values);
  maint_record_failure_rule(db_append(&main_table, image));
  return 1;
}

}  // namespace

int job_create() {
  char name[FIELD_BYTES + 1];
  std::memset(name, ' ', FIELD_BYTES);
  name[FIELD_BYTES] = 0;
  draw_screen();
  int key = line_input(4, 13, 14, 14, 7, name);
  if (!job_check_name(name, key, JOB_NAME_NEW)) return 0;
  if (!name_is_free(name)) return 0;
  if (!ask_yes_no(15, 2)) return 0;
  if (!create_files(name)) return 0;
  append_caption_record();
  if (!append_help_record()) return 0;
  db_close(&main_table);
  dbt_close(&main_memo);
  scr_puts(2, 15, 6, "指定データーベースファイルの作成を完了しました");
  scr_puts(2, 16, 35, "確認後どれかキーを押して下さい");
  kbd_read_byte();
  return 1;
}

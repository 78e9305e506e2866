// Menu choice 3: empty an existing database.  The table and its memo file are
// made anew over the old ones, with a caption record that carries the
// captions the old record 1 had and a new help record.
#include <cstring>

#include "console/keys.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "maint/captions.h"
#include "maint/dialogs.h"
#include "maint/frame.h"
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
const char KEY_PROMPT[] = "確認後どれかキーを押して下さい";

void wait_for_key_prompt() {
  scr_puts(2, 17, 35, KEY_PROMPT);
  kbd_read_byte();
}

// Make both files anew and write record 1 (kept captions) and record 2 (the
// help record).  Returns 1, or 0 after the message of the failing step.
int rebuild(char* name) {
  if (db_create(name, LAYOUT_FIELD_COUNT, LAYOUT_FIELDS) != DB_OK) {
    msg_box(MSG_ROW, MSG_COL, MSG_CANNOT_OPEN);
    return 0;
  }
  char replaced = name_to_memo(name);
  int memo_made = dbt_create(name);
  name_restore_table(name, replaced);
  if (memo_made != DB_OK) {
    msg_box(MSG_ROW, MSG_COL, MSG_DBT_CANNOT_OPEN);
    return 0;
  }
  if (!open_db_pair(name)) return 0;

  char image[LAYOUT_RECORD_LENGTH];
  const char* caption_values[LAYOUT_FIELD_COUNT] = {"", "", "", "", LAYOUT_CAPTIONS[0], LAYOUT_CAPTIONS[1],
                                                    LAYOUT_CAPTIONS[2], LAYOUT_CAPTIONS[3], LAYOUT_CAPTIONS[4], ""};
  layout_format_record(image, caption_values);
  maint_record_failure_rule(db_append(&main_table, image));
  put_back_captions();

  int32_t block = 0;
  if (dbt_write_append(&main_memo, &block, LAYOUT_HELP_TEXT, static_cast<uint16_t>(std::strlen(LAYOUT_HELP_TEXT))) !=
      DB_OK) {
    msg_box(MSG_ROW, MSG_COL, MSG_DBT_CANNOT_OPEN);
    db_close(&main_table);
    dbt_close(&main_memo);
    return 0;
  }
  char block_text[11];
  layout_format_block(block_text, block);
  const char* help_values[LAYOUT_FIELD_COUNT] = {LAYOUT_HELP_NAME, "", "", "", LAYOUT_HELP_NOTICE, "", "", "", "",
                                                 block_text};
  layout_format_record(image, help_values);
  maint_record_failure_rule(db_append(&main_table, image));

  db_close(&main_table);
  dbt_close(&main_memo);
  return 1;
}

}  // namespace

int job_delete_all() {
  char name[51];
  std::memset(name, ' ', 50);
  name[50] = '\0';
  captions_clear();

  scr_clear();
  for (const ScreenText& t : DELETE_TEXTS) scr_puts(t.col, t.row, 7, t.text);
  name_frame_draw(2, 11, DELETE_PROMPT);

  int key = line_input(4, 13, 14, 14, 7, name);
  if (!job_check_name(name, key, JOB_NAME_EXISTING)) return 0;
  if (!open_db_pair(name)) return 0;
  keep_captions();
  // Why: the database is closed while the question is asked.
  db_close(&main_table);
  dbt_close(&main_memo);

  if (!ask_yes_no(15, 2)) {
    wait_for_key_prompt();
    return 1;
  }
  if (!rebuild(name)) return 0;
  scr_puts(2, 15, 6, DELETE_DONE);
  wait_for_key_prompt();
  return 1;
}

#include "maint/job_screen.h"

#include "console/keys.h"
#include "console/screen.h"
#include "jobs/job_codes.h"
#include "maint/colours.h"
#include "maint/frame.h"
#include "maint/msg_box.h"

void maint_screen_draw(const ScreenText* texts, int count) {
  scr_clear();
  for (int i = 0; i < count; ++i) scr_puts(texts[i].col, texts[i].row, COLOUR_TEXT, texts[i].text);
}

int maint_passed(int code) {
  if (code == JOB_OK) return 1;
  msg_box(MSG_ROW, MSG_COL, maint_box_of(code));
  return 0;
}

int maint_work_done(const JobStop& stop) {
  if (stop.code == JOB_RECORD_FAILED) {
    maint_record_failure_rule(stop.record);
    return 0;
  }
  return maint_passed(stop.code);
}

void maint_key_prompt(int row) {
  scr_puts(2, row, COLOUR_KEY_PROMPT, "確認後どれかキーを押して下さい");
  kbd_read_byte();
}

// What every job's screen is made of: its fixed texts, the message box for a
// check that refused, and the key prompt a job ends with.
#pragma once
#include "jobs/job_codes.h"

// One fixed text of a job's screen, in COLOUR_TEXT.
struct ScreenText {
  int col, row;
  const char* text;
};

// Clear the screen and write the count texts.
void maint_screen_draw(const ScreenText* texts, int count);
template <int N>
void maint_screen_draw(const ScreenText (&texts)[N]) {
  maint_screen_draw(texts, N);
}
// 1 when code is JOB_OK; otherwise show the message box of the reason and 0.
int maint_passed(int code);
// 1 when the work of a job is done.  A record that failed goes through the
// record failure rule (which ends the program for the results it names);
// any other step that failed shows its message box.  0 then.
int maint_work_done(const JobStop& stop);
// "確認後どれかキーを押して下さい" at column 2 of row, then wait for one key.
void maint_key_prompt(int row);

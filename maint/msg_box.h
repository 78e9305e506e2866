// The pop-up message box: one message of a fixed table in a framed box with
// a shadow and a blinking key prompt.
#pragma once

// The messages, by their number in the table.
enum MsgCode {
  MSG_DISK_SPACE = 0,
  MSG_NO_FILE = 1,
  MSG_CANNOT_OPEN = 2,
  MSG_BAD_STRUCTURE = 3,
  MSG_DBT_CANNOT_OPEN = 4,
  MSG_NO_MEMORY = 5,
  MSG_BAD_SIZE = 6,
  MSG_DRIVE_ERROR = 7,
  MSG_NO_HELP_RECORD = 8,
  MSG_NEED_FULL_PATH = 9,
  MSG_BAD_NAME = 10,
  MSG_NAME_CLASH = 11,
};
constexpr int MSG_COUNT = 12;

// The message that shows a job's reason (jobs/job_codes.h) to the user:
// several reasons share a box.  -1 for JOB_OK, JOB_RECORD_FAILED and
// JOB_TERMINATED, which no box shows (a box of -1 is shown empty).
int maint_box_of(int reason);

// Every caller opens the box here.
constexpr int MSG_ROW = 6;
constexpr int MSG_COL = 18;
// Cells (and bytes) of each frame row.
constexpr int MSG_BOX_WIDTH = 38;

extern const char MSG_BOX_TOP[];
extern const char MSG_BOX_MIDDLE[];
extern const char MSG_BOX_BOTTOM[];

// Show the message of code with the box's top-left cell at (col, row), beep,
// wait for any key and put back the screen under the box.  Returns the
// result of scr_restore (0 when the screen came back).
int msg_box(int row, int col, int code);

// The text of a message code; "" for a code outside the table (the box is
// then shown empty).
const char* msg_text(int code);

// Draw the box of code with its top-left cell at (col, row): shadow, frame,
// blinking key prompt and message.  msg_box does this between keeping and
// giving back the screen under it.
void msg_box_draw(int row, int col, int code);

// How many boxes have been shown since the start, and the code of the last
// one (-1 before the first).  Why: once a box is closed the screen no longer
// shows which message it was; tests ask here.
int msg_boxes_shown();
int msg_last_code();

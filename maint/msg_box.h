// The message box's table and frame, for the box itself and its tests.
#pragma once

constexpr int MSG_COUNT = 12;
// Cells (and bytes) of each frame row.
constexpr int MSG_BOX_WIDTH = 38;

extern const char MSG_BOX_TOP[];
extern const char MSG_BOX_MIDDLE[];
extern const char MSG_BOX_BOTTOM[];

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

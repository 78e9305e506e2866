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

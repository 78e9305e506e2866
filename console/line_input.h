// Editing one line of text in a fixed field of the screen.
#pragma once

// Let the user edit buffer (1 to 257 bytes of Shift-JIS text; its length is
// the field width) at (col, row).  The field opens in shown_colour with the
// cursor on its first byte, is redrawn in edit_colour after each edit and is
// left in done_colour.  Returns the key code that ended the input (RETURN,
// ESC, cursor up/down, ROLL UP/DOWN, HELP, a function key, or cursor
// left/right leaving the field), moved 256 away from 0 when the text was
// edited or a lone lead byte at its end was repaired.  After ESC the buffer
// holds the text as given (repaired), else the edited text.  Returns 1 with
// nothing shown when the field does not fit the screen or the width is 0 or
// more than 257.
//
// The working text lives in sj_buffer_a(): no string operation that returns
// buffer A may run while an input is open.
int line_input(int col, int row, int shown_colour, int edit_colour, int done_colour, char* buffer);

// The code line_input returns for a field ended by key after an edit or a
// repair: key moved 256 away from 0.
constexpr int line_input_edited(int key) { return key >= 0 ? key + 256 : key - 256; }

// The line in which one field's value is edited: Shift-JIS bytes that never
// outgrow the field's width, a cursor that moves by whole characters, and the
// part of the line that the columns given show.
#pragma once
#include <cstddef>
#include <string>

struct EditLine {
  std::string bytes;  // the value without its trailing spaces
  size_t cursor = 0;  // byte offset of a character start, 0 to bytes.size()
  int room = 0;       // the field's width in bytes
  int first_col = 0;  // the column of the value shown first
};

enum EditLineResult {
  EDITLINE_DONE,
  EDITLINE_NO_ROOM,  // the character would make the value longer than its field
  EDITLINE_CONTROL,  // a control byte, which no field holds
};

// Start editing a line of room bytes that holds the n bytes of value (at
// most room of them are taken; trailing spaces are not part of the line).
// The cursor stands at the end.
void edit_line_start(EditLine* e, const char* value, size_t n, int room);
// Put one character (1 or 2 Shift-JIS bytes) at the cursor.
EditLineResult edit_line_insert(EditLine* e, const unsigned char* ch, int n);
void edit_line_left(EditLine* e);
void edit_line_right(EditLine* e);
void edit_line_home(EditLine* e);
void edit_line_end(EditLine* e);
void edit_line_backspace(EditLine* e);
void edit_line_delete(EditLine* e);
// Everything from the cursor to the end goes (Ctrl-K), or everything (Ctrl-U).
void edit_line_cut_to_end(EditLine* e);
void edit_line_clear(EditLine* e);
// The field's bytes: the line padded with spaces to room (out: room bytes).
void edit_line_value(const EditLine& e, char* out);
// Scroll so that the cursor stands within cols columns; the cursor's column
// on the screen, from the first column shown.
int edit_line_show(EditLine* e, int cols);

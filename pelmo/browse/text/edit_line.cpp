/*
 * Edits one value as a byte string with a byte cursor. Starting the line comes first, since it
 * sets the room that inserting checks and that the finished value is padded to. Moves and erasures
 * go by whole characters, and the first column shown is brought up to date when the line is shown,
 * not at each move.
 */
#include "pelmo/browse/text/edit_line.h"

#include <cstring>

#include "host/sjis_lead.h"
#include "pelmo/browse/text/text_cells.h"

namespace {

// The bytes of the character at offset i of the line.
size_t char_length(const EditLine& e, size_t i) {
  // A lead byte that ends the line counts as one byte, so a move or an erasure cannot pass the
  // end.
  return sjis_lead_byte(static_cast<unsigned char>(e.bytes[i])) && i + 1 < e.bytes.size() ? 2 : 1;
}

}  // namespace

void edit_line_start(EditLine* e, const char* value, size_t n, int room) {
  if (n > static_cast<size_t>(room)) n = static_cast<size_t>(room);
  while (n > 0 && value[n - 1] == ' ') --n;
  e->bytes.assign(value, n);
  e->room = room;
  e->cursor = e->bytes.size();
  e->first_col = 0;
}

EditLineResult edit_line_insert(EditLine* e, const unsigned char* ch, int n) {
  if (n == 1 && (ch[0] < 0x20 || ch[0] == 0x7F)) return EDITLINE_CONTROL;
  // Refused whole, before anything changes: half a double-byte character would alter how the bytes
  // after it are read.
  if (static_cast<int>(e->bytes.size()) + n > e->room) return EDITLINE_NO_ROOM;
  e->bytes.insert(e->cursor, reinterpret_cast<const char*>(ch), static_cast<size_t>(n));
  e->cursor += static_cast<size_t>(n);
  return EDITLINE_DONE;
}

void edit_line_left(EditLine* e) {
  if (e->cursor > 0) e->cursor = text_char_before(e->bytes.data(), e->cursor);
}

void edit_line_right(EditLine* e) {
  if (e->cursor < e->bytes.size()) e->cursor += char_length(*e, e->cursor);
}

void edit_line_home(EditLine* e) { e->cursor = 0; }
void edit_line_end(EditLine* e) { e->cursor = e->bytes.size(); }

void edit_line_backspace(EditLine* e) {
  if (e->cursor == 0) return;
  const size_t before = text_char_before(e->bytes.data(), e->cursor);
  e->bytes.erase(before, e->cursor - before);
  e->cursor = before;
}

void edit_line_delete(EditLine* e) {
  if (e->cursor < e->bytes.size()) e->bytes.erase(e->cursor, char_length(*e, e->cursor));
}

void edit_line_cut_to_end(EditLine* e) { e->bytes.erase(e->cursor); }

void edit_line_clear(EditLine* e) {
  e->bytes.clear();
  e->cursor = 0;
  e->first_col = 0;
}

void edit_line_value(const EditLine& e, char* out) {
  // The copy below stays within out only because starting and inserting keep the bytes within
  // room.
  std::memset(out, ' ', static_cast<size_t>(e.room));
  std::memcpy(out, e.bytes.data(), e.bytes.size());
}

int edit_line_show(EditLine* e, int cols) {
  if (cols < 2) cols = 2;
  const int at = text_columns(e->bytes.data(), e->cursor);
  // Room for the cursor after the last character, and for a wide one.
  if (at < e->first_col) e->first_col = at;
  // With 10 columns and the cursor at column 15, the first column becomes 7 and the result is 8,
  // so columns 8 and 9 can hold a wide character.
  if (at - e->first_col > cols - 2) e->first_col = at - (cols - 2);
  return at - e->first_col;
}

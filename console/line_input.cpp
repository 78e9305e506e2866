#include "console/line_input.h"

#include <cstring>

#include "console/fep.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/sjis.h"
#include "host/sjis_lead.h"

namespace {

// The working state of one input.
struct Field {
  int col, row;
  int shown_colour, edit_colour;
  const char* original;  // the caller's buffer, kept as given until the end
  char* text;            // width bytes and a zero, in buffer A
  int width;
  int pos = 0;
  int insert = 0;
  int edited = 0;
  int redraw = 0;
  int done = 0;  // 1 once an action has ended the input
  int result = 0;
};

void finish(Field* f, int code) {
  f->done = 1;
  f->result = code;
}

void mark_edit(Field* f) {
  f->edited = 1;
  f->redraw = 1;
}

// Blank the whole field and put the cursor at its start.  The field's text
// is edited in place in the string operations' buffer A, so this writes that
// buffer, as sj_spaces(width) would.
void clear_field(Field* f) {
  std::memset(f->text, ' ', static_cast<size_t>(f->width));
  f->text[f->width] = '\0';
  f->pos = 0;
}

bool second_byte_at(const Field& f, int pos) { return sj_char_type(f.text, pos) == 2; }

// Codes of the CTRL keys that stand for cursor and editing keys.
int translate_ctrl(int code) {
  switch (code) {
    case key_ctrl('C'): return KEY_ROLLUP;
    case key_ctrl('E'): return KEY_UP;
    case key_ctrl('G'): return KEY_DEL;
    case key_ctrl('O'): return KEY_INS;
    case key_ctrl('R'): return KEY_ROLLDOWN;
    case key_ctrl('X'): return KEY_DOWN;
    case key_ctrl('Y'): return KEY_HOME;
    default: return code;
  }
}

bool ends_input(int code) {
  switch (code) {
    case KEY_CR:
    case KEY_UP:
    case KEY_DOWN:
    case KEY_ROLLUP:
    case KEY_ROLLDOWN:
    case KEY_HELP: return true;
    default: return key_is_function(code);
  }
}

void move_left(Field* f, int code) {
  if (kbd_shift_held()) return finish(f, KEY_LEFT);
  if ((kbd_ctrl_held() && code == KEY_LEFT) || code == key_ctrl('A')) {
    f->pos = 0;
    return mark_edit(f);
  }
  if (f->pos - 1 < 0) return finish(f, KEY_LEFT);
  --f->pos;
  f->redraw = 1;
  if (second_byte_at(*f, f->pos)) --f->pos;
}

void move_right(Field* f, int code) {
  if (kbd_shift_held()) return finish(f, KEY_RIGHT);
  if ((kbd_ctrl_held() && code == KEY_RIGHT) || code == key_ctrl('F')) {
    f->pos = f->width - 1;
    if (second_byte_at(*f, f->pos)) --f->pos;
    return mark_edit(f);
  }
  ++f->pos;
  if (f->pos < f->width && second_byte_at(*f, f->pos)) ++f->pos;
  if (f->pos >= f->width) return finish(f, KEY_RIGHT);
  mark_edit(f);
}

// Room for one byte at index i: insert shifts the rest right; overwrite
// blanks the second half of a character whose lead byte is overwritten.
void make_room(Field* f, int i) {
  if (f->insert) {
    sj_insert_space(f->text, f->pos);
  } else if (sjis_lead_byte(static_cast<unsigned char>(f->text[i]))) {
    f->text[i + 1] = ' ';
  }
}

// Type the character c (t its second byte, or -1).
void type_char(Field* f, int c, int t) {
  if (!f->edited) {
    clear_field(f);
    f->edited = 1;
  }
  make_room(f, f->pos);
  if (t >= 0) make_room(f, f->pos + 1);
  f->text[f->pos++] = static_cast<char>(c);
  if (t >= 0) f->text[f->pos++] = static_cast<char>(t);
  mark_edit(f);
  if (f->pos >= f->width) {
    // Typing never leaves the field: the cursor stays on the last character.
    f->pos = f->width - 1;
    f->text[f->width] = '\0';
    if (second_byte_at(*f, f->pos)) --f->pos;
  }
}

void backspace(Field* f) {
  if (f->pos - 1 < 0) return;
  --f->pos;
  if (second_byte_at(*f, f->pos)) --f->pos;
  sj_delete_at(f->text, f->pos);
  mark_edit(f);
}

void escape(Field* f) {
  if (!f->edited) return finish(f, KEY_ESC);
  std::memcpy(f->text, f->original, static_cast<size_t>(f->width) + 1);
  f->pos = 0;
  scr_puts(f->col, f->row, f->shown_colour, f->text);
  cursor_move(f->col, f->row);
  f->edited = 0;
}

void act(Field* f, int code, int c, int t) {
  if ((code >= 32 && code <= 255) || t >= 0) return type_char(f, c, t);
  switch (code) {
    case KEY_DEL: sj_delete_at(f->text, f->pos); return mark_edit(f);
    case KEY_INS:
      f->insert = 1 - f->insert;
      cursor_form(1, -1, -1, f->insert ? 12 : 0, -1);
      return mark_edit(f);
    case KEY_HOME:
    case KEY_CLR: clear_field(f); return mark_edit(f);
    case KEY_LEFT:
    case key_ctrl('S'):
    case key_ctrl('A'): return move_left(f, code);
    case KEY_RIGHT:
    case key_ctrl('D'):
    case key_ctrl('F'): return move_right(f, code);
    case KEY_BS: return backspace(f);
    case KEY_ESC: return escape(f);
    default:
      if (ends_input(code)) finish(f, code);
  }
}

}  // namespace

int line_input(int col, int row, int shown_colour, int edit_colour, int done_colour, char* buffer) {
  size_t len = std::strlen(buffer);
  if (len == 0 || len >= SJ_BUFFER_SIZE || col < 0 || col > 79 || row < 0 || row > 24 ||
      row * SCR_COLS + col + static_cast<int>(len) > SCR_CELLS)
    return 1;
  int repaired = sj_fix_tail(buffer);

  Field f{};
  f.col = col;
  f.row = row;
  f.shown_colour = shown_colour;
  f.edit_colour = edit_colour;
  f.original = buffer;
  f.width = static_cast<int>(len);
  f.text = sj_buffer_a();
  std::memcpy(f.text, buffer, len + 1);

  if (fep_code == -1) fep_detect();
  int took_keys = 0;
  if (fep_code != 1 && !keys_taken()) {
    keys_take();
    took_keys = 1;
  }
  scr_puts(col, row, shown_colour, f.text);
  cursor_move(col + f.pos, row);
  cursor_form(1, -1, -1, 0, scr_20_lines() ? 19 : 15);

  while (!f.done) {
    f.redraw = 0;
    int code = fep_code == 1 ? kbd_getkey_bios() : kbd_getkey();
    int c = 0, t = -1;
    if (code < -255) {
      c = (code >> 8) & 0xFF;
      t = code & 0xFF;
    } else {
      code = translate_ctrl(code);
      c = code;
    }
    act(&f, code, c, t);
    if (sj_char_type(f.text, f.width - 1) == 1) {
      f.text[f.width - 1] = ' ';
      f.text[f.width] = '\0';
    }
    if (f.redraw) {
      scr_puts(col, row, edit_colour, f.text);
      cursor_move(col + f.pos, row);
    }
  }

  if (f.result != KEY_ESC) std::memcpy(buffer, f.text, len + 1);
  scr_puts(col, row, done_colour, buffer);
  cursor_form(0, -1, -1, 0, -1);
  if (took_keys) keys_restore();
  int code = f.result;
  if (f.edited || repaired) code = line_input_edited(code);
  return code;
}

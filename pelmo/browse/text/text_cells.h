// How Shift-JIS text stands on a UTF-8 terminal, one character at a time:
// the text sent for it and the columns it takes.  The rules are those of the
// full-screen programs' glyphs: a double-byte character takes two columns,
// drawn as itself when terminals draw it two columns wide, and otherwise (an
// ambiguous-width character such as ↑ ★ ○ ※ or a Greek or Cyrillic letter)
// followed by a space, or a box-drawing piece followed by the line of its
// right arm, so that what follows stays in its column.  A single byte takes
// one column.  A control byte (00h to 1Fh, 7Fh) is shown as the visible
// escape that pelmo show and search print, \x01 in four columns, never as
// the byte; a byte or pair without a character is "?" per byte.
#pragma once
#include <cstddef>

// One character of a text as it is drawn.
struct TextGlyph {
  char text[8];  // UTF-8, not zero-terminated
  int len;       // bytes of text
  int cols;      // terminal columns: 1 or 2, or 4 for an escape (ASCII, one column a byte)
  int bytes;     // bytes of the character: 1 or 2 of Shift-JIS, or 1 to 4 of UTF-8 (utf8_cells.h)
};

// The character that starts at s[i] of the n bytes at s (i < n); a lead
// byte that ends the text is a character of one byte ("?").
TextGlyph text_glyph_at(const char* s, size_t n, size_t i);

// The columns the n bytes at s take, character by character.
int text_columns(const char* s, size_t n);

// How many bytes of the n at s fit into cols columns, by whole characters;
// *used (when given) receives the columns they take.
size_t text_fit(const char* s, size_t n, int cols, int* used = nullptr);

// The byte offset where the character before offset i starts (i > 0),
// characters counted from s[0].
size_t text_char_before(const char* s, size_t i);

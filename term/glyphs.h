// What a cell of the screen model looks like on a UTF-8 terminal: the text
// and the number of terminal columns for one character word, or for the two
// words of a full-width character.  Pure functions and constant tables.
#pragma once
#include <cstdint>

// How a character word occupies its cell.
enum GlyphRole {
  GLYPH_SINGLE,     // a single-byte character (high byte 0), or a word of no known form
  GLYPH_HALF_DBCS,  // a half-width double-byte character (JIS rows 29h to 2Bh), one cell
  GLYPH_LEFT,       // the left half of a full-width character
  GLYPH_RIGHT,      // the right half (left half OR 8080h)
};

// Text to send to the terminal; never more than two characters.
struct Glyph {
  char text[12];  // UTF-8, not zero-terminated
  int len;        // bytes of text
  int cols;       // terminal columns the text takes
};

GlyphRole glyph_role(uint16_t word);

// A cell drawn on its own, one column: a single-byte character, a
// half-width double-byte character, or a half of a full-width character
// whose other half is missing (drawn as a space).  Control bytes draw as a
// space; a byte or word with no character draws as "?".
Glyph glyph_narrow(uint16_t word);

// A full-width character drawn over its two cells from its left-half word,
// always two columns: the character itself when terminals draw it two
// columns wide; a box-drawing piece with the line of its right arm (or a
// space) in the second column; any other character followed by a space;
// "??" when the character set has no such character.
Glyph glyph_wide(uint16_t left_word);

// The Unicode character that stands for the PC-9801 box-drawing character
// of JIS row 2Ch with second byte jis2 (21h to 7Eh; Shift-JIS 869Fh to
// 86FCh); 0 outside that range.
uint32_t glyph_pc98_box(unsigned jis2);

// For a Unicode box-drawing character (U+2500 to U+257F): the line that
// continues its right arm into the second cell of a full-width cell pair,
// or 0 when it has no right arm.  0 for any other character.
uint32_t glyph_box_right(uint32_t cp);

// 1 when terminals draw the character two columns wide (East Asian Wide or
// Fullwidth), else 0.
int glyph_is_wide(uint32_t cp);

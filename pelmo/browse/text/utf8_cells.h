// How UTF-8 text (a message, a heading, a word typed) stands on the
// browser's screen, one character at a time: a character that Shift-JIS
// holds as text_cells.h shows its Shift-JIS form, any other as itself in
// the columns the terminal gives it, a control character (00h to 1Fh, 7Fh,
// U+0080 to U+009F) as "?", and a byte that starts no character, or one cut
// at the end, as "?" too.
#pragma once
#include <cstddef>
#include <string>

#include "pelmo/browse/text/text_cells.h"

// The character that starts at s[i] (i < s.size()); its bytes are those of
// UTF-8 (1 for a byte that starts none).
TextGlyph utf8_glyph_at(const std::string& s, size_t i);

// The columns a UTF-8 text takes, character by character.
int utf8_columns(const std::string& s);

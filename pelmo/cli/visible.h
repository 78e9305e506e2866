// Text for a person's eyes: a control character that a stored value holds
// is shown as a visible escape, never sent as the byte, so that a record
// cannot move the cursor, set a terminal's title or split an output line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Append the n bytes of UTF-8 text to *out with each control character
// written as \xNN, as the messages show a byte: 00h to 1Fh and 7Fh, and the
// C1 controls U+0080 to U+009F (each byte of their UTF-8 form, \xC2\x9B)
// and a byte 80h to 9Fh that is part of no UTF-8 character (a terminal
// that reads 8-bit codes acts on both).  With keep_tabs a tab stands as it
// is (a memo text's own).  Every other byte, the backslash included, stands
// as it is.
void visible_append(const char* s, size_t n, bool keep_tabs, std::string* out);

// Whether the character cp, shown alone (a message's "U+1F600 (😀)"), is
// seen: not a control (those above), no space other than the ASCII one
// (U+00A0, U+3000), no character without a glyph of its own (U+200B, a
// joiner, a direction mark, a variation selector), no mark that joins the
// character before it (U+0301), and no code point Unicode leaves
// unassigned; by the Unicode tables of libunistring.
bool visible_alone(uint32_t cp);

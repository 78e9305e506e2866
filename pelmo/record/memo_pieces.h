// A memo text too long to convert at once, taken piece by piece: each piece
// ends where a character ends, is converted to UTF-8 with CR LF as LF as
// export_set_memo converts a whole text, and what the export says of a text
// (export_inexact_memo, export_refused_memo) is gathered on the way, so
// that a text of any length goes out in the memory of one piece.
#pragma once
#include <cstddef>
#include <string>

#include "host/charset.h"

// The bytes of a piece read from the memo file at a time.
constexpr size_t MEMO_PIECE = size_t{1} << 18;

// How much of the n bytes at sjis (which begin with a character) make a
// piece of whole characters: n, or n - 1 when the last byte begins a
// double-byte character.  Pre: n > 0.
size_t memo_piece_length(const char* sjis, size_t n);

struct MemoPieces {
  // False: the pieces are only converted, and exact, line_fault and
  // control are left as they are (a reader that only shows the text).
  bool judge = true;
  bool exact = true;                 // every byte so far comes back exactly
  const char* line_fault = nullptr;  // the first line end that would not come back, in words
  int control = -1;                  // the first control character other than CR, LF and tab
  unsigned char before[2] = {0, 0};  // the last two bytes of the pieces so far (0: none)
  bool cr_held = false;              // the last piece ended with a CR not yet written
};

// Room the output of memo_piece_convert needs for a piece of n bytes.
constexpr size_t memo_piece_room(size_t n) { return n * SJIS_UTF8_GROWTH + 1; }
// Convert the next piece (n bytes of whole characters) into out, which has
// memo_piece_room(n) bytes; returns the bytes written.  A CR that ends a
// piece other than the last is held back until the next piece shows
// whether an LF follows it.
size_t memo_piece_convert(MemoPieces* m, const char* sjis, size_t n, bool last, char* out);
// After the last piece: what export_inexact_memo and export_refused_memo
// say of the whole text.
std::string memo_pieces_inexact(const MemoPieces& m);
std::string memo_pieces_refused(const MemoPieces& m);

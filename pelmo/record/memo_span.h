// A memo text read from the memo file and converted piece by piece
// (pelmo/record/memo_pieces.h): a text of any length is taken in the memory
// of one piece, with its conversion to UTF-8 and its CR LF as LF exactly as
// a conversion of the whole text gives them.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "db/read_only.h"
#include "pelmo/record/export_row.h"
#include "pelmo/record/memo_pieces.h"

struct MemoSpan {
  int64_t offset = 0, end = 0;  // the text's bytes in the memo file (its 1Ah not among them)
  GrowBuffer utf8;              // one piece converted
  MemoPieces seen;              // what the pieces showed
  bool judge = true;            // false: seen is not gathered (MemoPieces::judge)
};

// Call take(utf8, n) for each piece of the text, converted, in order, until
// it returns false.  A piece is at most `piece` bytes of the memo file (at
// least 2: a double-byte character is never cut); the pieces of one text
// are read in the order they lie, so that a text in the memo file's window
// costs no read.  DB_OK, or DB_ERR_IO on a read error.
template <typename Take>
int memo_span_each(DbReadMemo* memo, MemoSpan* t, Take take, size_t piece = MEMO_PIECE) {
  t->seen = MemoPieces{};
  t->seen.judge = t->judge;
  char* out = grow_to(&t->utf8, memo_piece_room(piece));
  for (int64_t at = t->offset; at < t->end;) {
    const int64_t want = std::min<int64_t>(t->end - at, static_cast<int64_t>(piece));
    const char* text = nullptr;
    long got = 0;
    if (dbt_read_span(memo, at, at + want, &text, &got) != DB_OK || got != want) return DB_ERR_IO;
    const bool last = at + want == t->end;
    const size_t n = last ? static_cast<size_t>(got) : memo_piece_length(text, static_cast<size_t>(got));
    const size_t length = memo_piece_convert(&t->seen, text, n, last, out);
    at += static_cast<int64_t>(n);
    if (!take(out, length)) break;
  }
  return DB_OK;
}

// The record's stamp (pelmo/record/record_stamp.h) over the record and the
// span's bytes, read piece by piece.  DB_OK, or DB_ERR_IO on a read error.
int memo_span_stamp(DbReadMemo* memo, const MemoSpan& t, const unsigned char* record, uint32_t* stamp);

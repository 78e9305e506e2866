// A memo text looked through in windows of a bounded size, so that a text
// of any length is searched in the memory of one window: each window begins
// where a character begins (counted from the text's start, as text_find
// counts them) and ends where one ends (unless the text ends), and the next
// window keeps the last bytes of one where a match may begin that runs past
// its end, so that a match that two windows share is found whole in the
// second.
#pragma once
#include <cstddef>
#include <cstdint>

#include "db/read_only.h"
#include "pelmo/read/text_match.h"
#include "pelmo/record/export_row.h"

struct TextWindows {
  int64_t end = 0;    // the text's end in the memo file (its 1Ah not among it)
  int64_t pos = 0;    // where the window begins in the memo file: a character's start
  size_t size = 0;    // the most bytes a window holds
  size_t keep = 0;    // the most bytes a match takes
  GrowBuffer bytes;   // the window's bytes, a copy: valid across other reads of the memo file
  size_t length = 0;  // how many it holds
  bool last = false;  // the window reaches the text's end
};

// Begin at the text offset .. end, for the word of m; window_bytes is the
// size a window has at least (a test gives small ones).
void text_windows_begin(TextWindows* w, const TextMatcher& m, int64_t offset, int64_t end, size_t window_bytes);
// Read the window at w->pos.  DB_OK, or DB_ERR_IO on a read error.
int text_windows_read(DbReadMemo* memo, TextWindows* w);
// Where the next window begins, in the window, when no match was found in
// it that lies wholly inside it: the start of a character at most keep bytes
// before its end.  Pre: !w->last.
size_t text_windows_next(const TextWindows& w);
// The start of the character that holds byte q of the window, found from
// from, a character's start at or before q.
size_t text_windows_char_at(const TextWindows& w, size_t from, size_t q);

#include "pelmo/read/text_windows.h"

#include <algorithm>
#include <cstring>

#include "host/sjis_lead.h"
#include "pelmo/record/memo_pieces.h"

void text_windows_begin(TextWindows* w, const TextMatcher& m, int64_t offset, int64_t end, size_t window_bytes) {
  w->pos = offset;
  w->end = end;
  // With fold_width a full-width letter (two bytes) matches an ASCII one.
  w->keep = 2 * m.bytes.size();
  w->size = std::max(window_bytes, 4 * w->keep + 4);
  w->length = 0;
  w->last = false;
}

int text_windows_read(DbReadMemo* memo, TextWindows* w) {
  const int64_t want = std::min<int64_t>(w->end - w->pos, static_cast<int64_t>(w->size));
  const char* s = nullptr;
  long got = 0;
  if (want <= 0) {
    w->length = 0;
    w->last = true;
    return DB_OK;
  }
  if (dbt_read_span(memo, w->pos, w->pos + want, &s, &got) != DB_OK || got != want) return DB_ERR_IO;
  w->last = w->pos + want == w->end;
  w->length = w->last ? static_cast<size_t>(got) : memo_piece_length(s, static_cast<size_t>(got));
  std::memcpy(grow_to(&w->bytes, w->size), s, w->length);
  return DB_OK;
}

size_t text_windows_next(const TextWindows& w) {
  // A match that begins before q lies wholly inside the window.
  return text_windows_char_at(w, 0, w.length > w.keep ? w.length - w.keep : w.length);
}

size_t text_windows_char_at(const TextWindows& w, size_t from, size_t q) {
  // Why a look back over the lead-range bytes before q is enough: any other
  // byte ends a character, and from the byte after it the lead-range bytes
  // pair up.
  const unsigned char* s = reinterpret_cast<const unsigned char*>(w.bytes.data);
  size_t leads = 0;
  while (leads < q - from && sjis_lead_byte(s[q - 1 - leads])) ++leads;
  return leads % 2 == 0 ? q : q - 1;
}

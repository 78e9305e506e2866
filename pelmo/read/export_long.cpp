#include "pelmo/read/export_long.h"

#include <algorithm>
#include <cstring>

#include "db/memo.h"
#include "pelmo/cli/json.h"

namespace {

// Call take(utf8, n) for each piece of the text, converted, in order, until
// it returns false.  DB_OK, or DB_ERR_IO on a read error.
template <typename Take>
int each_piece(DbReadMemo* memo, LongText* t, Take take) {
  t->seen = MemoPieces{};
  char* out = grow_to(&t->utf8, memo_piece_room(MEMO_PIECE));
  for (int64_t at = t->offset; at < t->end;) {
    const int64_t want = std::min<int64_t>(t->end - at, static_cast<int64_t>(MEMO_PIECE));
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

}  // namespace

int long_text_csv(DbReadMemo* memo, LongText* t, bool spreadsheet_safe, OutBuffer* out) {
  out->bytes.push_back('"');
  bool first = true;
  const int got = each_piece(memo, t, [&](const char* s, size_t n) {
    if (first && n > 0) {
      if (spreadsheet_safe && csv_formula_start(s[0])) out->bytes.push_back('\'');
      first = false;
    }
    csv_quoted_piece(s, n, &out->bytes);
    out_maybe_flush(out);
    return !out->failed;
  });
  out->bytes.append("\"\r\n");
  return got;
}

int long_text_jsonl(DbReadMemo* memo, LongText* t, OutBuffer* out) {
  out->bytes.push_back('"');
  const int got = each_piece(memo, t, [&](const char* s, size_t n) {
    json_escape_n(s, n, &out->bytes);
    out_maybe_flush(out);
    return !out->failed;
  });
  out->bytes.append("\"}\n");
  return got;
}

int long_text_held(DbReadMemo* memo, LongText* t, size_t most, ExportRow* row, bool* cut) {
  *cut = false;
  row->memo_length = 0;
  return each_piece(memo, t, [&](const char* s, size_t n) {
    if (row->memo_length + n > most) {
      *cut = true;
      return false;
    }
    char* to = grow_to(&row->memo, row->memo_length + n);
    std::memcpy(to + row->memo_length, s, n);
    row->memo_length += n;
    return true;
  });
}

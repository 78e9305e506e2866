/*
 * Passes a long memo text through memo_span_each, whose callback handles one piece at a time. The
 * two writers append each piece to out->bytes, offer it for flushing and stop once the output has
 * failed; long_text_held gathers the pieces in the row instead.
 */
#include "pelmo/read/export_long.h"

#include <algorithm>
#include <cstring>

#include "db/memo.h"
#include "pelmo/cli/json.h"

int long_text_csv(DbReadMemo* memo, LongText* t, bool spreadsheet_safe, OutBuffer* out) {
  out->bytes.push_back('"');
  // Only the text's first byte can begin a formula, so an empty piece leaves the check pending.
  bool first = true;
  const int got = memo_span_each(memo, t, [&](const char* s, size_t n) {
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
  const int got = memo_span_each(memo, t, [&](const char* s, size_t n) {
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
  return memo_span_each(memo, t, [&](const char* s, size_t n) {
    // Tested before the copy, so only whole pieces are kept: with most 10, pieces of 6 and 5 bytes
    // leave 6.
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

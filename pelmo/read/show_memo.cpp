#include "pelmo/read/show_memo.h"

#include <cstring>

#include "pelmo/cli/visible.h"

int show_memo_lines(DbReadMemo* memo, MemoSpan* t, OutBuffer* out, size_t piece) {
  // Whether a line has begun (its indent written) and not yet ended.  Why
  // the indent waits for a byte: a text that ends with its line break has
  // no line after it.
  bool open = false;
  const int got = memo_span_each(
      memo, t,
      [&](const char* s, size_t n) {
        for (size_t at = 0; at < n;) {
          if (!open) {
            out->bytes.append("    ");
            open = true;
          }
          const void* lf = std::memchr(s + at, '\n', n - at);
          const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - s) : n;
          visible_append(s + at, end - at, true, &out->bytes);
          if (lf) {
            out->bytes.push_back('\n');
            open = false;
          }
          at = lf ? end + 1 : n;
        }
        out_maybe_flush(out);
        return !out->failed;
      },
      piece);
  if (open) out->bytes.push_back('\n');
  return got;
}

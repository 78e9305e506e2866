/*
 * Folds a record and then its memo text's bytes, as stored and not converted, into one stamp,
 * which is handed out only when every read succeeded.
 */
#include "pelmo/record/memo_span.h"

#include "pelmo/record/record_stamp.h"

int memo_span_stamp(DbReadMemo* memo, const MemoSpan& t, const unsigned char* record, uint32_t* stamp) {
  uint32_t s = record_stamp_begin(record);
  for (int64_t at = t.offset; at < t.end;) {
    const char* piece = nullptr;
    long length = 0;
    // A piece of no length would leave at where it is and the loop without end, so it counts as a
    // read error.
    if (dbt_read_span(memo, at, std::min(t.end, at + static_cast<int64_t>(MEMO_PIECE)), &piece, &length) != DB_OK ||
        length <= 0)
      return DB_ERR_IO;
    s = record_stamp_add(s, piece, static_cast<size_t>(length));
    at += length;
  }
  *stamp = s;
  return DB_OK;
}

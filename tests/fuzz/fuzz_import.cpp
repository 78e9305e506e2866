// Fuzz target: the import's readers and row conversion over arbitrary bytes
// as CSV or JSON Lines (the first byte picks which).  Both passes over the
// input must give the same rows, and every row either converts or has its
// problems named.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pelmo/import/import_input.h"
#include "pelmo/import/import_row.h"
#include "support.h"

namespace {

// The rows of one pass: a count of rows and of rows that converted.
void one_pass(ImportInput* in, ImportColumns* columns, int64_t* rows, int64_t* good) {
  ImportRow row;
  ImportRecord record;
  ImportProblems problems;
  *rows = *good = 0;
  while (import_next(in, &row) == 1) {
    ++*rows;
    import_map_columns(columns, in->columns, in->rows, &problems);
    const int64_t before = problems.count;
    if (import_convert(*columns, in->columns, in->rows, row, &record, &problems)) {
      ++*good;
      if (record.record[0] != ' ' && record.record[0] != '*') std::abort();
    } else if (problems.count == before) {
      std::abort();  // a refused row names its problem
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int format = data[0] & 1 ? IMPORT_JSONL : IMPORT_CSV;
  const std::string path = fuzz_file(format == IMPORT_CSV ? "in.csv" : "in.jsonl", data + 1, size - 1);
  ImportInput in;
  if (!import_open(&in, format, path, -1)) return 0;
  ImportColumns columns;
  columns.names = field_names_of(nullptr);
  columns.format = format;
  int64_t rows = 0, good = 0, rows_again = 0, good_again = 0;
  one_pass(&in, &columns, &rows, &good);
  if (!import_rewind(&in)) std::abort();
  one_pass(&in, &columns, &rows_again, &good_again);
  if (rows != rows_again || good != good_again) std::abort();
  import_close(&in);
  return 0;
}

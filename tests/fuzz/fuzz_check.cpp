// Fuzz target: pelmo's check and its CSV and JSON Lines export over a table
// and a memo file of arbitrary bytes.  The first two bytes of the input give
// the table's length; the table's bytes follow, and the rest is the memo
// file.  The third byte picks the export's options.
#include <cstdint>
#include <cstring>

#include "pelmo/read/check.h"
#include "pelmo/read/export.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t rest = size - 3;
  size_t table = (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8);
  if (table > rest) table = rest;
  const uint8_t options = data[2];
  const std::string dbf = fuzz_file("F.DBF", data + 3, table);
  fuzz_file("F.DBT", data + 3 + table, rest - table);
  static CheckReport report;
  std::string why;
  check_database(dbf.c_str(), &report, &why);
  ExportOptions o;
  o.table = dbf.c_str();
  o.format = options & 1 ? EXPORT_JSONL : EXPORT_CSV;
  o.no_memo = options & 2;
  o.deleted = options & 4;
  o.force = true;
  o.out = fuzz_dir() + "/out.txt";
  export_run(o);
  return 0;
}

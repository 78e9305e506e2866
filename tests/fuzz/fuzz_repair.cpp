// Fuzz target: pelmo repair over a table and a memo file of arbitrary
// bytes, in the input layout of fuzz_check (two bytes of the table's
// length, a byte of options, the table, the memo file).  A repair that says
// it repaired must leave a database that check calls sound; the option
// byte's low bit makes it a dry run, which must write nothing.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "pelmo/read/check.h"
#include "pelmo/repair/repair.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t rest = size - 3;
  size_t table = (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8);
  if (table > rest) table = rest;
  const bool dry_run = data[2] & 1;
  const std::string dbf = fuzz_file("F.DBF", data + 3, table);
  fuzz_file("F.DBT", data + 3 + table, rest - table);
  std::filesystem::remove(dbf + ".kept");
  RepairRequest rq;
  rq.name = dbf.c_str();
  rq.given = dbf.c_str();
  rq.dry_run = dry_run;
  static RepairOutcome out;
  repair_database(rq, &out);
  if (dry_run && std::filesystem::exists(dbf + ".kept")) std::abort();
  if (out.status == REPAIR_DONE) {
    static CheckReport report;
    std::string why;
    if (check_database(dbf.c_str(), &report, &why) != CHECK_SOUND) std::abort();
  }
  return 0;
}

// Fuzz target: pelmo repair over a table and a memo file of arbitrary
// bytes, in the input layout of fuzz_check (two bytes of the table's
// length, a byte of options, the table, the memo file).  A repair that says
// it repaired must leave a database that check calls sound, in which every
// record that check called whole before stands as it was, byte for byte;
// the option byte's low bit makes it a dry run, which must leave both files
// as they were and make nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "pelmo/read/check.h"
#include "pelmo/repair/repair.h"
#include "support.h"

namespace {

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned le(const std::string& b, size_t at, int n) {
  unsigned v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Record n's bytes (flag and fields) in a table file's bytes, by the file's
// own header length, or "" when the file does not hold it.
std::string record_bytes(const std::string& table, int64_t n) {
  if (table.size() < 12) return "";
  const size_t at = le(table, 8, 2) + static_cast<size_t>(n - 1) * 194;
  return at + 194 <= table.size() ? table.substr(at, 194) : "";
}

bool header_problem(int kind) {
  return kind == CHECK_HEADER_VERSION || kind == CHECK_HEADER_RECORD_LENGTH || kind == CHECK_HEADER_LENGTH ||
         kind == CHECK_HEADER_FIELDS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t rest = size - 3;
  size_t table = (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8);
  if (table > rest) table = rest;
  const bool dry_run = data[2] & 1;
  const std::string dbf = fuzz_file("F.DBF", data + 3, table);
  fuzz_file("F.DBT", data + 3 + table, rest - table);
  std::filesystem::remove(dbf + ".kept");
  const std::string table_before = bytes_of(dbf), memo_before = bytes_of(dbf.substr(0, dbf.size() - 1) + "T");
  // The records check calls whole: those it holds that no problem names,
  // when the header leaves no doubt where the records stand.
  static CheckReport before;
  std::string why;
  std::set<int64_t> whole;
  const int checked = check_database(dbf.c_str(), &before, &why);
  bool positions_known =
      (checked == CHECK_SOUND || checked == CHECK_PROBLEMS) && before.not_pelmora.empty() && before.unlisted == 0;
  for (const CheckProblem& p : before.problems) positions_known = positions_known && !header_problem(p.kind);
  if (positions_known) {
    std::set<int64_t> named;
    for (const CheckProblem& p : before.problems) named.insert(p.record);
    for (int64_t n = 1; n <= before.summary.checked; ++n)
      if (!named.count(n)) whole.insert(n);
  }
  RepairRequest rq;
  rq.name = dbf.c_str();
  rq.given = dbf.c_str();
  rq.dry_run = dry_run;
  static RepairOutcome out;
  repair_database(rq, &out);
  if (dry_run) {
    if (std::filesystem::exists(dbf + ".kept")) std::abort();
    if (bytes_of(dbf) != table_before || bytes_of(dbf.substr(0, dbf.size() - 1) + "T") != memo_before) std::abort();
  }
  if (out.status == REPAIR_DONE && !dry_run) {
    static CheckReport report;
    if (check_database(dbf.c_str(), &report, &why) != CHECK_SOUND) std::abort();
    const std::string table_after = bytes_of(dbf);
    for (int64_t n : whole)
      if (record_bytes(table_after, n) != record_bytes(table_before, n)) std::abort();
  }
  return 0;
}

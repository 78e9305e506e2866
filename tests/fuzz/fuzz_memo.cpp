// Fuzz target: a memo file of arbitrary bytes, measured, exported and
// written to at blocks the input chooses, and a text carried through the work
// file back into it.
#include <cstdint>
#include <cstring>

#include "db/memo.h"
#include "support.h"

namespace {

int32_t take_block(const uint8_t* p) {
  // Small blocks mostly, with the occasional larger or negative one.  (A
  // block far beyond the file only makes the file system write a sparse
  // file and the next measure read gigabytes of zeros, which is slow, not
  // wrong.)
  int32_t v = static_cast<int8_t>(p[0]);
  return (p[1] & 0x80) ? v * 64 : v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint8_t* ops = data;
  std::string path = fuzz_file("memo.dbt", data + 8, size - 8);
  std::string source = fuzz_file("source.txt", data + 8, (size - 8) / 3);
  std::string exported = fuzz_dir() + "/export.txt";
  DbMemo memo{};
  if (dbt_open(path.c_str(), &memo) != DB_OK) return 0;
  int32_t length = 0, written = 0, stored = 0, block = 0;
  dbt_length(&memo, take_block(ops + 0), &length);
  dbt_export(&memo, take_block(ops + 2), exported.c_str(), &written);
  uint16_t n = static_cast<uint16_t>(ops[4] * 8u);
  if (n > size - 8) n = static_cast<uint16_t>(size - 8);
  dbt_write(&memo, take_block(ops + 4), data + 8, n);
  dbt_import(&memo, take_block(ops + 6), source.c_str(), &stored);
  dbt_write_append(&memo, &block, data + 8, static_cast<uint16_t>(n / 2));
  dbt_length(&memo, block, &length);
  // A text through the work file and back in at the end.
  int work = -1;
  if (dbt_work_open((fuzz_dir() + "/work.txt").c_str(), &work) == DB_OK) {
    dbt_export_fd(&memo, take_block(ops + 2), work, &written);
    dbt_import_append_fd(&memo, &block, work, &stored);
    dbt_work_close(work);
  }
  dbt_close(&memo);
  return 0;
}

// Fuzz target: a memo file of arbitrary bytes, measured, exported and
// written to at blocks the input chooses, and a text carried through the work
// file back into it.
#include <cstdint>
#include <cstring>
#include <vector>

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

// Keep the header's first free block within MAX_NEXT_BLOCK.  Why: an append
// at a block far beyond the file makes a sparse file of gigabytes, and the
// next export from a low block reads every zero of it looking for the end
// mark: correct, but a run then takes seconds instead of microseconds and
// the fuzzer reports a time-out instead of exploring.
constexpr uint32_t MAX_NEXT_BLOCK = 8192;
void cap_next_block(std::vector<uint8_t>& file) {
  if (file.size() < 4) return;
  uint32_t next = file[0] | file[1] << 8 | file[2] << 16 | static_cast<uint32_t>(file[3]) << 24;
  if (next <= MAX_NEXT_BLOCK) return;
  next %= MAX_NEXT_BLOCK;
  for (int i = 0; i < 4; ++i) file[i] = static_cast<uint8_t>(next >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint8_t* ops = data;
  std::vector<uint8_t> file(data + 8, data + size);
  cap_next_block(file);
  std::string path = fuzz_file("memo.dbt", file.data(), file.size());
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

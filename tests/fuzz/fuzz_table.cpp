// Fuzz target: a table file of arbitrary bytes is opened, every record it
// claims is read (as far as the file holds them), and a copy is packed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "db/table.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz_file("table.dbf", data, size);
  DbTable table{};
  if (db_open(path.c_str(), &table) == DB_OK) {
    std::vector<unsigned char> record(65536 + 16);
    // In 64 bits: a header may count 7FFFFFFFh records.
    const int64_t count = db_reccount(&table);
    for (int64_t n = 0; n <= count + 1 && n < 4096; ++n) {
      if (db_read(&table, static_cast<int32_t>(n), record.data()) == DB_ERR_IO) break;
      (void)db_is_deleted(&table);
    }
    db_close(&table);
  }
  // Pack a copy with a work buffer whose size the input chooses.
  std::string copy = fuzz_file("copy.dbf", data, size);
  DbTable packed{};
  if (db_open(copy.c_str(), &packed) == DB_OK) {
    uint16_t buffer_size = size >= 2 ? static_cast<uint16_t>(data[size - 1] * 32u + data[size - 2]) : 4096;
    std::vector<unsigned char> buffer(buffer_size ? buffer_size : 1);
    db_pack_buffer(&packed, buffer.data(), buffer_size);
    db_close(&packed);
  }
  return 0;
}

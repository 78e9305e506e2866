// The pack in steps: however many records a step reads, the file, the
// handle and the calls at the fault seam are those of one db_pack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/table.h"
#include "db/table_fixture.h"
#include "host/fault.h"
#include "host/file.h"

namespace {

constexpr int DATA = 193;  // 194-byte records: 21 to a pack batch

using PackSteps = OpenTableTest<DATA>;

struct PackOutcome {
  std::string bytes;
  int calls[FAULT_OP_COUNT];
  int32_t count;
  int steps;
};

TEST_F(PackSteps, AnySliceLeavesWhatOnePackLeaves) {
  std::string flags;
  for (int i = 0; i < 100; ++i) flags += i % 3 == 1 || i % 7 == 0 ? '*' : ' ';
  open_with(flags);
  db_close(&t);
  const std::string before = read_file_bytes(path);
  auto run = [&](int32_t slice) {
    write_file_bytes(path, before);
    EXPECT_EQ(db_open(path.c_str(), &t), DB_OK);
    fault_reset();
    PackOutcome out{};
    if (slice == 0) {
      EXPECT_EQ(db_pack(&t), DB_OK);
    } else {
      std::vector<unsigned char> buffer(DB_PACK_BUFFER);
      DbPack p;
      EXPECT_EQ(db_pack_begin(&p, &t, buffer.data(), DB_PACK_BUFFER), DB_OK);
      while (db_pack_more(&p)) {
        EXPECT_EQ(db_pack_step(&p, slice), DB_OK);
        ++out.steps;
      }
      EXPECT_EQ(db_pack_end(&p), DB_OK);
    }
    for (int op = 0; op < FAULT_OP_COUNT; ++op) out.calls[op] = fault_calls(static_cast<FaultOp>(op));
    out.count = db_reccount(&t);
    EXPECT_EQ(db_close(&t), DB_OK);
    out.bytes = read_file_bytes(path);
    return out;
  };
  const PackOutcome whole = run(0);
  EXPECT_EQ(whole.bytes, packed_file(before));
  for (int32_t slice : {1, 2, 20, 21, 22, 99, 100, 1000}) {
    const PackOutcome stepped = run(slice);
    EXPECT_EQ(stepped.bytes, whole.bytes) << "slice " << slice;
    EXPECT_EQ(stepped.count, whole.count) << "slice " << slice;
    EXPECT_EQ(stepped.steps, (100 + slice - 1) / slice) << "slice " << slice;
    for (int op = 0; op < FAULT_OP_COUNT; ++op)
      EXPECT_EQ(stepped.calls[op], whole.calls[op]) << "slice " << slice << ", " << op << " calls";
  }
}

TEST_F(PackSteps, TheChecksComeFirstAndWriteNothing) {
  open_with("* *");
  DbPack p;
  std::vector<unsigned char> small(DATA);
  EXPECT_EQ(db_pack_begin(&p, &t, small.data(), DATA), DB_ERR_MEMORY) << "no room for one record";
  db_close(&t);
  const std::string before = read_file_bytes(path);
  write_file_bytes(path, before.substr(0, before.size() - 2 * (DATA + 1)));
  ASSERT_EQ(db_open(path.c_str(), &t), DB_OK);
  std::vector<unsigned char> buffer(DB_PACK_BUFFER);
  EXPECT_EQ(db_pack_begin(&p, &t, buffer.data(), DB_PACK_BUFFER), DB_ERR_IO) << "a table cut short";
}

}  // namespace

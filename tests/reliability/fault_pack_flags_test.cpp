// A pack that stops while it moves a record down must not leave a
// deletion-marked record behind an active flag: the moved record's flag and
// data reach its new place together or not at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/table.h"
#include "host/fault.h"
#include "rel_support.h"
#include "tools/sample_db.h"

namespace {

TEST(FaultPackFlags, AFailedMoveRevivesNoMarkedRecord) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  // Record 3 is marked, so record 4 is the first to move (onto record 3).
  SampleDb db = sample_generate(8, 0, SAMPLE_MEMO_SHORT, 4);
  db.records[0].flag = '*';
  ASSERT_EQ(sample_build(path.c_str(), db), 0);
  const std::vector<std::string> before = file_records(read_file_bytes(path));
  const std::string marked_body = before[2].substr(1);

  // Every write of the pack failing in turn, and cut short in turn.
  for (FaultKind kind : {FAULT_ERROR, FAULT_SHORT}) {
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(testing::Message() << "write " << k << (kind == FAULT_SHORT ? " short" : " failed"));
      ASSERT_EQ(sample_build(path.c_str(), db), 0);
      DbTable t{};
      ASSERT_EQ(db_open(path.c_str(), &t), DB_OK);
      fault_reset();
      fault_arm(FAULT_WRITE, k, kind);
      EXPECT_NE(db_pack(&t), DB_OK);
      fault_reset();
      EXPECT_EQ(db_close(&t), DB_OK);
      for (const std::string& r : file_records(read_file_bytes(path))) {
        EXPECT_FALSE(r[0] == ' ' && r.substr(1) == marked_body) << "the marked record 3 counts as active";
      }
    }
  }
}

}  // namespace

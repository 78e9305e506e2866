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
  const std::string table_before = read_file_bytes(path);
  const std::vector<std::string> before = file_records(table_before);
  const std::string marked_body = before[2].substr(1);

  std::vector<std::string> kept;
  for (const std::string& r : before)
    if (r[0] == ' ') kept.push_back(r);

  // Every write of the pack failing in turn, and cut short in turn.
  const bool ended = sweep_faults({FAULT_WRITE}, [&](const FaultPoint& f) {
    write_file_bytes(path, table_before);
    DbTable t{};
    EXPECT_EQ(db_open(path.c_str(), &t), DB_OK);
    fault_reset();
    fault_arm(f.op, f.nth, f.kind);
    const int packed = db_pack(&t);
    const bool fired = fault_fired();
    fault_reset();
    EXPECT_EQ(db_close(&t), DB_OK);
    SCOPED_TRACE(describe(f) + (fired ? "" : " (never fired)"));
    const std::vector<std::string> after = file_records(read_file_bytes(path));
    if (fired) {
      EXPECT_NE(packed, DB_OK) << "the pack did not report its failure";
    } else {
      EXPECT_EQ(packed, DB_OK);
      EXPECT_EQ(after, kept) << "the table is not packed";
    }
    for (const std::string& r : after) {
      EXPECT_FALSE(r[0] == ' ' && r.substr(1) == marked_body) << "the marked record 3 counts as active";
    }
    return fired;
  });
  EXPECT_TRUE(ended) << "a fault still fired far past any call a pack makes";
}

}  // namespace

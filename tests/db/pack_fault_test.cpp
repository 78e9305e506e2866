// Packs that fail part way: whichever write fails, every record that was to
// remain is still in the file, both as the file stands at the failure and
// after the table is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/table.h"
#include "db/table_fixture.h"
#include "host/fault.h"
#include "host/file.h"

namespace {

constexpr int DATA = 193;

// 60 records with drops inside and across the 21-record batches.
const std::string FLAGS = [] {
  std::string f(60, ' ');
  for (int n : {3, 4, 10, 26, 27, 28, 29, 40, 59}) f[static_cast<size_t>(n - 1)] = '*';
  f[44] = '\0';
  return f;
}();

std::vector<std::string> kept_images() {
  std::vector<std::string> v;
  for (size_t i = 0; i < FLAGS.size(); ++i) {
    if (FLAGS[i] == ' ') v.push_back(record_image(static_cast<int32_t>(i + 1), DATA));
  }
  return v;
}

// Every remaining record is among the records of the table at path.
void expect_all_kept(const std::string& path, const char* when) {
  SCOPED_TRACE(when);
  int r = DB_OK;
  std::vector<std::string> have = read_all(path, &r);
  EXPECT_EQ(r, DB_OK);
  for (const std::string& want : kept_images()) {
    EXPECT_NE(std::find(have.begin(), have.end(), want), have.end()) << "lost: " << want.substr(0, 8);
  }
}

// A pack with its kth write armed to fail (or to be cut short).  Returns
// whether that fault fired: a pack with fewer writes packs cleanly.
bool pack_failing_at(const std::string& path, int k, FaultKind kind) {
  fault_reset();
  EXPECT_EQ(make_table(path, DATA, FLAGS), DB_OK);
  DbTable t{};
  if (db_open(path.c_str(), &t) != DB_OK) {
    ADD_FAILURE() << "the table does not open";
    return false;
  }
  fault_reset();
  fault_arm(FAULT_WRITE, k, kind);
  int r = db_pack(&t);
  const bool fired = fault_fired();
  fault_reset();
  EXPECT_EQ(r != DB_OK, fired) << "a pack fails exactly when one of its writes does";
  // As the file stands (as if the program stopped here) ...
  expect_all_kept(path, "at the failure");
  // ... and after the header has been rewritten at close.
  EXPECT_EQ(db_close(&t), DB_OK);
  expect_all_kept(path, "after close");
  // Packing again works on what the failure left (copies that were already
  // moved stay twice).
  EXPECT_EQ(db_open(path.c_str(), &t), DB_OK);
  EXPECT_EQ(db_pack(&t), DB_OK);
  EXPECT_EQ(db_close(&t), DB_OK);
  expect_all_kept(path, "after packing again");
  return fired;
}

TEST(PackFault, EveryWriteFailingInTurnLosesNothing) {
  TempDir dir;
  std::string path = dir.file("f.dbf");
  // The moves (the batches of the buffer), the header and the mark, each
  // failing in turn until the pack makes no kth write.
  for (FaultKind kind : {FAULT_ERROR, FAULT_SHORT}) {
    int k = 1;
    for (bool fired = true; fired && k < 1000; ++k) {
      SCOPED_TRACE(testing::Message() << "write " << k << (kind == FAULT_SHORT ? " short" : " failed"));
      fired = pack_failing_at(path, k, kind);
    }
    EXPECT_GT(k, 4) << "the moves, the header and the mark are written";
    EXPECT_LT(k, 1000) << "the pack's writes never end";
  }
}

TEST(PackFault, FailingReadsLoseNothing) {
  TempDir dir;
  std::string path = dir.file("f.dbf");
  for (int k : {1, 2, 20, 51, 52, 119, 120}) {
    SCOPED_TRACE(k);
    fault_reset();
    ASSERT_EQ(make_table(path, DATA, FLAGS), DB_OK);
    DbTable t{};
    ASSERT_EQ(db_open(path.c_str(), &t), DB_OK);
    fault_reset();
    fault_arm(FAULT_READ, k);
    EXPECT_EQ(db_pack(&t), DB_ERR_IO);
    fault_reset();
    EXPECT_EQ(db_reccount(&t), 60);
    EXPECT_EQ(db_close(&t), DB_OK);
    expect_all_kept(path, "after close");
  }
}

// The new count reaches the header before the file is cut: a cut that fails
// leaves a table that already counts only the remaining records.
TEST(PackFault, FailingCutLeavesTheNewCount) {
  TempDir dir;
  std::string path = dir.file("f.dbf");
  const int remaining = static_cast<int>(kept_images().size());
  const struct {
    const char* what;
    FaultOp op;
    int result;
  } cases[] = {{"cut refused", FAULT_CUT, DB_ERR_GENERAL}, {"seek to the end", FAULT_SEEK, DB_ERR_IO}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fault_reset();
    ASSERT_EQ(make_table(path, DATA, FLAGS), DB_OK);
    DbTable t{};
    ASSERT_EQ(db_open(path.c_str(), &t), DB_OK);
    fault_reset();
    ASSERT_EQ(db_pack(&t), DB_OK);
    const int last = fault_calls(c.op);  // the cut, or the seek before the mark
    db_close(&t);

    fault_reset();
    ASSERT_EQ(make_table(path, DATA, FLAGS), DB_OK);
    const size_t size_before = read_file_bytes(path).size();
    ASSERT_EQ(db_open(path.c_str(), &t), DB_OK);
    fault_reset();
    fault_arm(c.op, last);
    EXPECT_EQ(db_pack(&t), c.result);
    fault_reset();
    std::string now = read_file_bytes(path);
    EXPECT_EQ(file_count(now), static_cast<uint32_t>(remaining));
    EXPECT_EQ(now.size(), size_before);  // not cut
    EXPECT_EQ(db_reccount(&t), remaining);
    int r = DB_OK;
    EXPECT_TRUE(read_all(path, &r) == kept_images());
    EXPECT_EQ(r, DB_OK);
    EXPECT_EQ(db_close(&t), DB_OK);
  }
}

}  // namespace

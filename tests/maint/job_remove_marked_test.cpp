// The remove-marked job: packing through the job's screen and keys.
#include <string>
#include <vector>

#include "console/keys.h"
#include "db/layout.h"
#include "host/fault.h"
#include "job_run_fixture.h"
#include "maint/jobs.h"
#include "support/screen_text.h"
#include "tools/sample_db.h"

namespace {

const char DONE[] = "レコードの削除作業を終了しました";
const char FAILED[] = "レコードの削除が出来ませんでした";
const char KEY_PROMPT[] = "確認後どれかキーを押して下さい";

// A database whose records 1, 2, ... carry the flags given, one byte each.
void build_with_flags(const std::string& dbf, const std::string& flags) {
  SampleDb db;
  db.captions[0] = "種別";
  // Records 1 and 2, caption and help, come from the builder itself, so file records start at
  // index 2 with the name FILE3.TXT. Four flags give two file records.
  for (size_t i = 2; i < flags.size(); ++i) {
    SampleRecord r;
    r.fields[0] = "FILE" + std::to_string(i + 1) + ".TXT";
    r.memo = "text of record " + std::to_string(i + 1);
    db.records.push_back(r);
  }
  ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
  std::string bytes = read_file_bytes(dbf);
  // The flags are written over the finished file so that records 1 and 2 can be marked and a 0x00
  // flag can be set. The flag of record 3 lies at 353 + 2 * 194 = 741.
  for (size_t i = 0; i < flags.size(); ++i) bytes[LAYOUT_HEADER_LENGTH + i * LAYOUT_RECORD_LENGTH] = flags[i];
  write_file_bytes(dbf, bytes);
}

struct PackCase {
  const char* what;
  std::string flags;  // of records 1, 2, 3, ...
};
void PrintTo(const PackCase& c, std::ostream* os) { *os << c.what; }

class RemoveMarked : public JobRun, public ::testing::WithParamInterface<PackCase> {};

// The job keeps a record on a space flag instead of dropping it on '*'. A 0x00 flag is therefore
// removed here, while the compacting copy takes such a record along.
TEST_P(RemoveMarked, KeepsExactlyTheRecordsFlaggedWithASpace) {
  const PackCase& c = GetParam();
  SCOPED_TRACE(c.what);
  std::string dbf = path("data.dbf");
  build_with_flags(dbf, c.flags);
  std::string before = read_file_bytes(dbf);
  std::string memo_before = read_file_bytes(memo_path_of(dbf));

  kbd_use_script(typed_line(dbf) + press('y') + press(' '));
  EXPECT_EQ(maint_remove_marked(), 1);

  // The expected records are picked from the old file in their order, so a pack that kept the
  // right records but reordered them would fail too.
  std::vector<std::string> kept;
  for (const std::string& r : file_records(before)) {
    if (r[0] == ' ') kept.push_back(r);
  }
  std::string after = read_file_bytes(dbf);
  EXPECT_EQ(file_records(after), kept);
  // Seven records with two marked leave five: 353 + 5 * 194 + 1 = 1324 bytes. With every record
  // marked, the header and the end mark remain, 354 bytes.
  EXPECT_EQ(after.size(), LAYOUT_HEADER_LENGTH + kept.size() * LAYOUT_RECORD_LENGTH + 1);
  EXPECT_EQ(after.back(), '\x1A');
  EXPECT_EQ(read_file_bytes(memo_path_of(dbf)), memo_before) << "the memo file is never changed";
  EXPECT_TRUE(shows(2, 15, 6, DONE));
  EXPECT_TRUE(shows(2, 17, 35, KEY_PROMPT));
  EXPECT_EQ(kbd_script_left(), 0);
}

// The 0x00 case passes its length of 6, because a plain literal would end at the zero byte. Unlike
// the other jobs, this one gives the caption and help records no protection.
INSTANTIATE_TEST_SUITE_P(Flags, RemoveMarked,
                         ::testing::Values(PackCase{"marked file records", "  * *  "},
                                           PackCase{"a 0x00 flag goes too", std::string("   \0  ", 6)},
                                           PackCase{"a marked caption record goes", "*    "},
                                           PackCase{"a marked help record goes", " *   "},
                                           PackCase{"nothing marked", "     "}, PackCase{"all marked", "****"}));

using RemoveMarkedJob = JobRun;

struct PackFault {
  const char* what;
  FaultOp op;
  std::string flags;
};
void PrintTo(const PackFault& c, std::ostream* os) { *os << c.what; }

class RemoveMarkedFault : public JobRun, public ::testing::WithParamInterface<PackFault> {};

// The job returns 1 for a failed pack as well as for a good one; the line on the screen tells them
// apart.
TEST_P(RemoveMarkedFault, AFailedPackIsReported) {
  const PackFault& c = GetParam();
  SCOPED_TRACE(c.what);
  std::string dbf = path("data.dbf");
  build_with_flags(dbf, c.flags);

  kbd_use_script(typed_line(dbf) + press('Y') + press(' '));
  // Armed after the database is built, so the first matching call is one made by the job.
  fault_arm(c.op, 1);
  EXPECT_EQ(maint_remove_marked(), 1);
  // Without this check a fault that was never reached could be mistaken for one that was handled.
  EXPECT_GE(fault_calls(c.op), 1) << "the fault was reached";
  EXPECT_TRUE(shows(2, 15, 6, FAILED));
  EXPECT_TRUE(shows(2, 17, 35, KEY_PROMPT));
}

// With record 3 marked, records 4 and 5 have to move down, which takes a write. With nothing
// marked no record moves, yet the file is still cut to length, so the cut can fail alone.
INSTANTIATE_TEST_SUITE_P(Faults, RemoveMarkedFault,
                         ::testing::Values(PackFault{"moving a record fails", FAULT_WRITE, "  *  "},
                                           PackFault{"cutting the file fails", FAULT_CUT, "    "}));

}  // namespace

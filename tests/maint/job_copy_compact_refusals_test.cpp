// The compacting copy: refusals, the space checks, and copies broken off.
#include <string>
#include <vector>

#include "console/keys.h"
#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/fault.h"
#include "host/file.h"
#include "job_copy_compact_expect.h"
#include "job_run_fixture.h"
#include "maint/handles.h"
#include "maint/jobs.h"
#include "support/memo_bytes.h"
#include "tools/sample_db.h"

namespace {

const char DRIVE_ERROR[] = "カレントドライブエラー";
const char NAME_CLASH[] = "ファイル名称が重複しています";

SampleRecord text_record(const std::string& name, size_t size) {
  SampleRecord r;
  r.fields[0] = name;
  r.memo = std::string(size, 'm');
  return r;
}

class CopyRefusal : public JobRun {
 protected:
  void SetUp() override {
    JobRun::SetUp();
    SampleDb db;
    db.records = {text_record("ONE", 700), text_record("TWO", 20)};
    ASSERT_EQ(sample_build(source.c_str(), db), 0);
    table_before = read_file_bytes(source);
    memo_before = read_file_bytes(memo_path_of(source));
  }
  void expect_source_unchanged() {
    EXPECT_EQ(read_file_bytes(source), table_before);
    EXPECT_EQ(read_file_bytes(memo_path_of(source)), memo_before);
  }
  std::string source = path("SRC.DBF");
  std::string table_before, memo_before;
};

struct ClashCase {
  const char* what;
  std::string target;    // file name in the temporary directory
  std::string existing;  // made before the job ("" for none)
};
void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.what; }

class CopyTargetClash : public CopyRefusal, public ::testing::WithParamInterface<ClashCase> {};

TEST_P(CopyTargetClash, AnExistingTargetIsRefused) {
  const ClashCase& c = GetParam();
  if (!c.existing.empty()) write_file_bytes(path(c.existing), "already here");
  std::string shown = message_at_wait(typed_line(source) + typed_line(path(c.target)), maint_copy_compact);
  EXPECT_EQ(shown.substr(0, sizeof NAME_CLASH - 1), NAME_CLASH);
  expect_source_unchanged();
  if (!c.existing.empty()) {
    EXPECT_EQ(read_file_bytes(path(c.existing)), "already here");
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, CopyTargetClash,
                         ::testing::Values(ClashCase{"another file of that name", "T.DBF", "T.DBF"},
                                           ClashCase{"the source's own name", "SRC.DBF", ""},
                                           ClashCase{"a memo file of the target's name", "T.DBF", "T.DBT"}));

struct SpaceCase {
  const char* what;
  int64_t over_need;  // free bytes minus the bytes the copy needs
  bool refused;
};
void PrintTo(const SpaceCase& c, std::ostream* os) { *os << c.what; }

class CopySpace : public CopyRefusal, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(CopySpace, NeedsMoreThanTheSourceSizesPlus120000) {
  const SpaceCase& c = GetParam();
  int64_t need = static_cast<int64_t>(table_before.size() + memo_before.size()) + 120000;
  fault_free_bytes(need + c.over_need);
  Keys keys = typed_line(source) + typed_line(path("T.DBF"));
  std::string shown = message_at_wait(c.refused ? keys : keys + press('n'), maint_copy_compact);
  if (c.refused) {
    EXPECT_EQ(shown.substr(0, 28), "ディスク容量が不足しています");
  } else {
    EXPECT_EQ(shown, "") << "the job went on to the question and returned after No";
  }
  EXPECT_FALSE(host_path_exists(path("T.DBF").c_str()));
}

INSTANTIATE_TEST_SUITE_P(Free, CopySpace,
                         ::testing::Values(SpaceCase{"exactly what is needed", 0, true},
                                           SpaceCase{"one byte more", 1, false}));

TEST_F(CopyRefusal, ASourceOfTwoRecordsIsRefusedAfterTheTargetWasMade) {
  std::string small = path("SMALL.DBF");
  ASSERT_EQ(sample_build(small.c_str(), SampleDb{}), 0);
  std::string shown = message_at_wait(typed_line(small) + typed_line(path("T.DBF")) + press('y'), maint_copy_compact);
  EXPECT_EQ(shown.substr(0, 26), "ファイル構造が違っています");
  EXPECT_EQ(read_file_bytes(path("T.DBF")).size(), static_cast<size_t>(LAYOUT_HEADER_LENGTH + 1));
  EXPECT_EQ(read_file_bytes(path("T.DBT")).size(), 513u);
}

// A source whose third file record has a blank SOURCELIST.
std::string build_blank_sourcelist(const std::string& dbf) {
  SampleDb db;
  SampleRecord blank = text_record("BLANK", 0);
  blank.blank_sourcelist = true;
  db.records = {text_record("ONE", 700), text_record("TWO", 20), blank, text_record("FOUR", 30)};
  EXPECT_EQ(sample_build(dbf.c_str(), db), 0);
  return dbf;
}

TEST_F(CopyRefusal, ABlankSourcelistBreaksTheCopyOff) {
  std::string dbf = build_blank_sourcelist(path("B.DBF"));
  Keys keys = typed_line(dbf) + typed_line(path("T.DBF")) + press('y');
  EXPECT_EQ(message_at_wait(keys, maint_copy_compact).substr(0, sizeof DRIVE_ERROR - 1), DRIVE_ERROR);

  kbd_use_script(keys + press(' '));
  std::remove(path("T.DBF").c_str());
  std::remove(path("T.DBT").c_str());
  EXPECT_EQ(maint_copy_compact(), 0);
  EXPECT_EQ(kbd_script_left(), 0);
  EXPECT_FALSE(db_is_open(&main_table) || db_is_open(&copy_table));
  EXPECT_FALSE(dbt_is_open(&main_memo) || dbt_is_open(&copy_memo));
  std::vector<std::string> records = file_records(read_file_bytes(path("T.DBF")));
  ASSERT_EQ(records.size(), 4u) << "caption, help, ONE and TWO stay";
  EXPECT_EQ(records[3].substr(1, 3), "TWO");
  EXPECT_EQ(read_file_bytes(path("PELMO.$WK")), std::string(20, 'm') + "\x1A") << "the last text copied";
}

TEST_F(CopyRefusal, AFailedImportStopsBeforeTheRecordIsAppended) {
  // Why the cut: every export cuts the work file once and every store at the
  // end of the target memo file cuts that once, and nothing else in the copy
  // cuts a file; the fourth cut is the import of the second text copied
  // (record ONE).
  fault_reset();
  fault_arm(FAULT_CUT, 4);
  Keys keys = typed_line(source) + typed_line(path("T.DBF")) + press('y');
  kbd_use_script(keys + press(' '));
  EXPECT_EQ(maint_copy_compact(), 0);
  EXPECT_EQ(fault_calls(FAULT_CUT), 4);
  EXPECT_FALSE(db_is_open(&copy_table) || dbt_is_open(&copy_memo));

  std::vector<std::string> records = file_records(read_file_bytes(path("T.DBF")));
  ASSERT_EQ(records.size(), 2u) << "caption and help record only";
  uint32_t next = memo_next_block(read_file_bytes(path("T.DBT")));
  for (size_t i = 1; i < records.size(); ++i) {
    int32_t block = sourcelist_of(records[i]);
    EXPECT_GE(block, 1);
    EXPECT_LT(static_cast<uint32_t>(block), next) << "record " << i + 1 << " names a text the memo file holds";
  }

  fault_reset();
  std::remove(path("T.DBF").c_str());
  std::remove(path("T.DBT").c_str());
  fault_arm(FAULT_CUT, 4);
  EXPECT_EQ(message_at_wait(keys, maint_copy_compact).substr(0, sizeof DRIVE_ERROR - 1), DRIVE_ERROR);
}

}  // namespace

namespace {

TEST_F(CopyRefusal, AnUnreadableSourceRecordEndsTheProgramWithStatusOne) {
  // The header counts one record more than the file holds: reading it fails.
  std::string bytes = read_file_bytes(source);
  bytes[4] = static_cast<char>(bytes[4] + 1);
  write_file_bytes(source, bytes);
  kbd_use_script(typed_line(source) + typed_line(path("T.DBF")) + press('y'));
  EXPECT_EXIT(maint_copy_compact(), ::testing::ExitedWithCode(1), "");
  std::vector<std::string> records = file_records(read_file_bytes(path("T.DBF")));
  EXPECT_EQ(records.size(), 4u) << "the target keeps what was copied before the failed read";
}

}  // namespace

// The delete-all job and its caption helpers.
#include <string>
#include <vector>

#include "console/keys.h"
#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/fault.h"
#include "jobs/open_pair.h"
#include "job_run_fixture.h"
#include "maint/captions.h"
#include "maint/handles.h"
#include "maint/jobs.h"
#include "support/screen_text.h"
#include "tools/sample_db.h"

namespace {

const char DONE[] = "レコードの全削除作業を終了しました";
const char KEY_PROMPT[] = "確認後どれかキーを押して下さい";

// Pads to 30 bytes, not characters; s must not be longer, as the subtraction is unsigned. "ファイル種別"
// has 12 bytes and gets 18 spaces.
std::string pad30(const std::string& s) { return s + std::string(30 - s.size(), ' '); }

// Bytes laid over the record image of record 1 before the job runs.
struct Patch {
  // Counted without the deletion flag, so captions 1 to 5 start at 33, 63, 93, 123 and 153, and
  // the memo number at 183.
  int offset;  // in the record image
  std::string bytes;
};

// The captions go through the sample builder first and the patches are laid over the finished
// file, which allows bytes that no caption string could put there.
struct CaptionCase {
  const char* what;
  std::string captions[5];
  std::vector<Patch> patches;
  std::string expected[5];
};
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.what; }

class DeleteAllCaptions : public JobRun, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(DeleteAllCaptions, RecordOneCarriesTheOldCaptionsExactly) {
  const CaptionCase& c = GetParam();
  std::string dbf = path("data.dbf");
  SampleDb db = sample_generate(20, 3, SAMPLE_MEMO_MIXED);
  for (int i = 0; i < 5; ++i) db.captions[i] = c.captions[i];
  ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
  std::string bytes = read_file_bytes(dbf);
  // The 1 skips the deletion flag: offset 32 is byte 353 + 1 + 32 = 386 of the file.
  for (const Patch& p : c.patches) bytes.replace(LAYOUT_HEADER_LENGTH + 1 + p.offset, p.bytes.size(), p.bytes);
  write_file_bytes(dbf, bytes);

  kbd_use_script(typed_line(dbf) + press('Y') + press(' '));
  EXPECT_EQ(maint_delete_all(), 1);

  // Builds the whole 194-byte record: flag, 33 blanks, five captions of 30 bytes and a blank
  // 10-byte memo number.
  std::string expected_caption = " " + std::string(33, ' ');
  for (const std::string& e : c.expected) expected_caption += e;
  expected_caption += std::string(10, ' ');
  std::vector<std::string> records = file_records(read_file_bytes(dbf));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], expected_caption);
  EXPECT_EQ(records[1], " " + sample_help_image());
  EXPECT_TRUE(shows(2, 15, 6, DONE));
  EXPECT_TRUE(shows(2, 17, 35, KEY_PROMPT));
}

const std::string SPLIT_LEAD = "\x82";  // lead byte of "Ａ" (82h 60h)

// Each patch in the second case puts a lead byte in the last byte of one field and its trail byte
// in the first of the next. Offset 32 straddles the start of caption 1, 62 the border of captions
// 1 and 2, and 182 the end of caption 5. Both halves must turn into spaces, which also wipes the
// "A" and "B" that stood first in their fields. The third case fills captions 1 and 2 to the last
// byte, where nothing may be cut.
INSTANTIATE_TEST_SUITE_P(
    Captions, DeleteAllCaptions,
    ::testing::Values(CaptionCase{"changed captions",
                                  {"ファイル種別", "作成者", "ABC  def", "ﾊﾝｶｸ", "版　数"},
                                  {},
                                  {pad30("ファイル種別"), pad30("作成者"), pad30("ABC  def"), pad30("ﾊﾝｶｸ"),
                                   pad30("版　数")}},
                      CaptionCase{"double-byte characters cut by the field edges become spaces",
                                  {"A", "B", "C", "D", "E"},
                                  {{32, SPLIT_LEAD + "\x60"}, {62, SPLIT_LEAD + "\x61"}, {182, SPLIT_LEAD + "\x62"}},
                                  {" " + std::string(29, ' '), " " + std::string(29, ' '), pad30("C"), pad30("D"),
                                   pad30("E").substr(0, 29) + " "}},
                      CaptionCase{"captions of 30 double-byte bytes",
                                  {"ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯ", "１２３４５６７８９０１２３４５", "x", "y", "z"},
                                  {},
                                  {"ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯ", "１２３４５６７８９０１２３４５", pad30("x"),
                                   pad30("y"), pad30("z")}}));

using DeleteAll = JobRun;

TEST_F(DeleteAll, LeavesTwoRecordsAndOnlyTheHelpText) {
  std::string dbf = path("BIG.DBF");
  ASSERT_EQ(sample_build(dbf.c_str(), sample_generate(498, 5, SAMPLE_MEMO_MIXED)), 0);
  // Makes sure there is a large memo file to shrink, or the comparison with the help-only memo
  // would prove little.
  ASSERT_GT(read_file_bytes(memo_path_of(dbf)).size(), 100000u);

  kbd_use_script(typed_line(dbf) + press('y') + press(' '));
  EXPECT_EQ(maint_delete_all(), 1);
  std::string table = read_file_bytes(dbf);
  // 353 + 2 * 194 + 1, the same size as a newly created table.
  EXPECT_EQ(table.size(), 742u);
  EXPECT_EQ(file_count(table), 2u);
  EXPECT_EQ(read_file_bytes(memo_path_of(dbf)), help_only_memo());
  EXPECT_FALSE(db_is_open(&main_table));
  EXPECT_FALSE(dbt_is_open(&main_memo));
}

// The help record is written from the program's own text and does not depend on the old table
// having one.
TEST_F(DeleteAll, AlwaysWritesANewHelpRecord) {
  std::string dbf = path("nohelp.dbf");
  SampleDb db = sample_generate(3, 0, SAMPLE_MEMO_MIXED);
  db.help_record = false;
  ASSERT_EQ(sample_build(dbf.c_str(), db), 0);

  kbd_use_script(typed_line(dbf) + press('y') + press(' '));
  EXPECT_EQ(maint_delete_all(), 1);
  std::vector<std::string> records = file_records(read_file_bytes(dbf));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1], " " + sample_help_image());
}

TEST_F(DeleteAll, ATableWithoutRecordsGetsBlankCaptions) {
  std::string dbf = path("empty.dbf");
  // Created directly through the table layer so that not even a caption record exists.
  ASSERT_EQ(db_create(dbf.c_str(), LAYOUT_FIELD_COUNT, LAYOUT_FIELDS), DB_OK);
  ASSERT_EQ(dbt_create(memo_path_of(dbf).c_str()), DB_OK);

  kbd_use_script(typed_line(dbf) + press('y') + press(' '));
  EXPECT_EQ(maint_delete_all(), 1);
  // Reading record 1 fails and prints this line, but the job carries on and still returns 1, with
  // blank captions in the new record.
  EXPECT_EQ(console, "レコードエラー\n");
  std::vector<std::string> records = file_records(read_file_bytes(dbf));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], std::string(LAYOUT_RECORD_LENGTH, ' '));
  EXPECT_EQ(records[1], " " + sample_help_image());
}

TEST_F(DeleteAll, AMissingMemoFileIsReportedBeforeAnythingIsDeleted) {
  std::string dbf = path("data.dbf");
  ASSERT_EQ(sample_build(dbf.c_str(), sample_generate(4, 0, SAMPLE_MEMO_MIXED)), 0);
  ASSERT_EQ(std::remove(memo_path_of(dbf).c_str()), 0);
  std::string before = read_file_bytes(dbf);

  // The 17 double-byte characters of the message make 34 bytes. The script ends after the name, so
  // the refusal comes before the delete question.
  EXPECT_EQ(message_at_wait(typed_line(dbf), maint_delete_all).substr(0, 34), "ＤＢＴファイルがオープン出来ません");
  EXPECT_EQ(read_file_bytes(dbf), before);
}

struct KeepFailure {
  const char* what;
  bool empty;     // a Pelmora table without records
  FaultOp fault;  // armed for the next call once both files are open; FAULT_OP_COUNT for none
  const char* line;
};
void PrintTo(const KeepFailure& c, std::ostream* os) { *os << c.what; }

class KeepCaptionsFailure : public JobRun, public ::testing::WithParamInterface<KeepFailure> {};

// A good table is read first so that known captions are in memory; the failing read that follows
// must neither change them nor stop the caller.
TEST_P(KeepCaptionsFailure, PrintsItsLineKeepsTheCaptionsAsTheyWereAndClosesBoth) {
  const KeepFailure& c = GetParam();
  std::string dbf = path("T.DBF");
  ASSERT_EQ(sample_build(dbf.c_str(), sample_generate(1, 0, SAMPLE_MEMO_SHORT)), 0);
  JobOldFiles old{};
  ASSERT_EQ(job_open_existing(dbf.c_str(), &main_table, &main_memo), JOB_OK);
  ASSERT_EQ(maint_keep_old_database(dbf.c_str(), &old), JOB_OK);
  std::string kept = kept_caption(0);
  ASSERT_EQ(kept, pad30("           （Ａ）"));
  ASSERT_EQ(console, "");
  // The question answered: the table's lock, held across it, goes.
  host_file_close(old.lock.release());

  // The case without records needs a table of its own; the fault cases read the first one again.
  if (c.empty) {
    dbf = path("E.DBF");
    ASSERT_EQ(db_create(dbf.c_str(), LAYOUT_FIELD_COUNT, LAYOUT_FIELDS), DB_OK);
    ASSERT_EQ(dbt_create(path("E.DBT").c_str()), DB_OK);
  }
  // The first call closed both files, so they have to be opened again.
  ASSERT_EQ(job_open_existing(dbf.c_str(), &main_table, &main_memo), JOB_OK);
  // Armed after opening, so that the fault hits the reading of record 1 and not the opening of the
  // files.
  if (c.fault != FAULT_OP_COUNT) fault_arm(c.fault, 1);
  JobOldFiles again{};
  // Failing to read the captions is no reason to give up: the result stays JOB_OK, and the printed
  // line is the sign of the failure.
  EXPECT_EQ(maint_keep_old_database(dbf.c_str(), &again), JOB_OK);
  EXPECT_EQ(console, c.line);
  EXPECT_EQ(kept_caption(0), kept);
  EXPECT_FALSE(db_is_open(&main_table) || dbt_is_open(&main_memo)) << "left open for the question";
}

// A failed seek and a failed read share one message; a missing record 1 has its own.
INSTANTIATE_TEST_SUITE_P(Reads, KeepCaptionsFailure,
                         ::testing::Values(KeepFailure{"seek fails", false, FAULT_SEEK, "ファイルエラー\n"},
                                           KeepFailure{"read fails", false, FAULT_READ, "ファイルエラー\n"},
                                           KeepFailure{"no record 1", true, FAULT_OP_COUNT, "レコードエラー\n"}));

}  // namespace

// The compacting copy: what the target holds after a complete copy.
#include <unistd.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "job_copy_compact_expect.h"
#include "job_run_fixture.h"
#include "maint/handles.h"
#include "maint/jobs.h"
#include "support/memo_bytes.h"
#include "support/screen_text.h"
#include "tools/sample_db.h"

namespace {

const char DONE[] = "レコードの全コピー作業を終了しました";
const char KEY_PROMPT[] = "確認後どれかキーを押して下さい";

SampleRecord file_record(char flag, size_t memo_size, const std::string& name) {
  SampleRecord r;
  r.flag = flag;
  r.fields[0] = name;
  r.fields[1] = std::to_string(memo_size);
  r.fields[4] = "ｺﾒﾝﾄ " + name;
  for (size_t i = 0; i < memo_size; ++i) r.memo += static_cast<char>('a' + (i * 7 + memo_size) % 26);
  return r;
}

struct CopyCase {
  const char* what;
  SampleDb db;
  size_t copied;  // records expected in the target
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.what; }

SampleDb with_records(std::vector<SampleRecord> records) {
  SampleDb db;
  db.records = std::move(records);
  return db;
}

CopyCase marked_caption_case() {
  SampleDb db = with_records({file_record('\0', 40, "ZERO.FLG"), file_record(' ', 300, "B.TXT")});
  db.caption_flag_marked = true;
  db.captions[2] = "変更した見出し";
  return {"0x00 flag copied, marked caption record copied with a space flag", db, 4};
}

CopyCase marked_help_case() {
  SampleDb db = with_records({file_record(' ', 100, "A.TXT"), file_record(' ', 1000, "B.TXT")});
  db.help_flag = '*';
  return {"marked help record left out", db, 3};
}

class CopyCompact : public JobRun, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyCompact, TargetHoldsTheUnmarkedRecordsAndOnlyTheirTexts) {
  const CopyCase& c = GetParam();
  std::string source = path("SOURCE.DBF");
  std::string target = path("target.dbf");
  ASSERT_EQ(sample_build(source.c_str(), c.db), 0);
  std::string table_before = read_file_bytes(source);
  std::string memo_before = read_file_bytes(memo_path_of(source));
  CopyExpected expected = expect_copy(table_before, memo_before);
  ASSERT_EQ(expected.records.size(), c.copied) << "the case builds what it says";

  kbd_use_script(typed_line(source) + typed_line(target) + press('y') + press(' '));
  EXPECT_EQ(maint_copy_compact(), 1);
  EXPECT_EQ(kbd_script_left(), 0);

  std::string table = read_file_bytes(target);
  EXPECT_EQ(file_records(table), expected.records);
  EXPECT_EQ(table.size(), LAYOUT_HEADER_LENGTH + c.copied * LAYOUT_RECORD_LENGTH + 1);
  EXPECT_EQ(read_file_bytes(memo_path_of(target)), expected.memo) << "the target memo holds the copied texts only";
  EXPECT_EQ(read_file_bytes(path("PELMO.$WK")), expected.work_file);
  EXPECT_EQ(read_file_bytes(source), table_before);
  EXPECT_EQ(read_file_bytes(memo_path_of(source)), memo_before);
  EXPECT_TRUE(shows(2, 17, 6, DONE));
  EXPECT_TRUE(shows(2, 18, 35, KEY_PROMPT));
  EXPECT_FALSE(db_is_open(&main_table) || db_is_open(&copy_table));
  EXPECT_FALSE(dbt_is_open(&main_memo) || dbt_is_open(&copy_memo));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CopyCompact,
    ::testing::Values(CopyCase{"records 1 to 5, record 4 marked",
                               with_records({file_record(' ', 100, "R3.TXT"), file_record('*', 700, "R4.TXT"),
                                             file_record(' ', 1500, "R5.TXT")}),
                               4},
                      marked_caption_case(), marked_help_case(),
                      CopyCase{"texts at block edges",
                               with_records({file_record(' ', 510, "S511"), file_record(' ', 511, "S512"),
                                             file_record(' ', 512, "S513"), file_record(' ', 1023, "S1024"),
                                             file_record(' ', 0, "EMPTY")}),
                               7},
                      CopyCase{"generated mix, every fourth marked", sample_generate(60, 4, SAMPLE_MEMO_MIXED), 47}));

using CopyCompactJob = JobRun;

TEST_F(CopyCompactJob, TextsOf100And1000BytesGoToBlocks1And2) {
  std::string source = path("s.dbf");
  ASSERT_EQ(sample_build(source.c_str(), marked_help_case().db), 0);

  kbd_use_script(typed_line(source) + typed_line(path("t.dbf")) + press('Y') + press(' '));
  EXPECT_EQ(maint_copy_compact(), 1);
  std::vector<std::string> records = file_records(read_file_bytes(path("t.dbf")));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].substr(1, 12), "A.TXT       ") << "the first unmarked file record is record 2";
  EXPECT_EQ(records[1].substr(184), "         1");
  EXPECT_EQ(records[2].substr(184), "         2");
  EXPECT_EQ(memo_next_block(read_file_bytes(path("t.dbt"))), 4u);
}

}  // namespace

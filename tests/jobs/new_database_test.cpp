// Writing a new, empty database (create, and delete-all with its captions)
// without any screen: the files against those the sample builder makes, and
// what is left when a step fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/fault.h"
#include "host/file.h"
#include "jobs/job_codes.h"
#include "jobs/new_database.h"
#include "jobs/open_pair.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

struct NewDatabase : ::testing::Test {
  TempDir dir;
  DbTable table{};
  DbMemo memo{};
  void SetUp() override { fault_reset(); }
  void TearDown() override {
    fault_reset();
    db_close(&table);
    dbt_close(&memo);
  }
  std::string at(const std::string& name) const { return dir.file(name); }
};

JobCaptions captions_of(const char* const texts[JOB_CAPTIONS]) {
  JobCaptions kept{};
  for (int i = 0; i < JOB_CAPTIONS; ++i) std::strncpy(kept.text[i], texts[i], JOB_CAPTION_WIDTH);
  return kept;
}

std::string pad30(const std::string& s) { return s + std::string(30 - s.size(), ' '); }

TEST_F(NewDatabase, CreateWritesTheBytesOfAnEmptySampleDatabaseEitherWay) {
  ASSERT_EQ(sample_build(at("WANT.DBF").c_str(), SampleDb{}), 0);
  for (JobCreateWay way : {JOB_CREATE_IN_PLACE, JOB_CREATE_BESIDE}) {
    SCOPED_TRACE(way == JOB_CREATE_IN_PLACE ? "in place" : "beside");
    const std::string name = at(way == JOB_CREATE_IN_PLACE ? "IN.DBF" : "BESIDE.DBF");
    JobStop stop = job_write_new_database(name.c_str(), way, &table, &memo);
    EXPECT_EQ(stop.code, JOB_OK);
    EXPECT_FALSE(db_is_open(&table)) << "closed when done";
    EXPECT_FALSE(dbt_is_open(&memo));
    EXPECT_EQ(read_file_bytes(name), read_file_bytes(at("WANT.DBF")));
    EXPECT_EQ(read_file_bytes(name_memo_of(name.c_str())), read_file_bytes(at("WANT.DBT")));
  }
}

TEST_F(NewDatabase, DeleteAllEmptiesTheDatabaseAndKeepsTheCaptionsGiven) {
  const char* const texts[JOB_CAPTIONS] = {"題名", "", "ＡＢＣ", "x", "最後"};
  ASSERT_EQ(sample_build(at("OLD.DBF").c_str(), sample_generate(300, 5, SAMPLE_MEMO_MIXED)), 0);

  // Kept captions are 30 bytes each, as record 1 holds them; an empty one
  // gives a blank field.
  SampleDb want;
  std::string padded[JOB_CAPTIONS];
  const char* kept_texts[JOB_CAPTIONS];
  for (int i = 0; i < JOB_CAPTIONS; ++i) {
    padded[i] = i == 1 ? "" : pad30(texts[i]);
    kept_texts[i] = padded[i].c_str();
    want.captions[i] = pad30(texts[i]);
  }
  ASSERT_EQ(sample_build(at("WANT.DBF").c_str(), want), 0);
  JobCaptions kept = captions_of(kept_texts);

  JobStop stop = job_write_new_database(at("OLD.DBF").c_str(), &kept, &table, &memo);
  EXPECT_EQ(stop.code, JOB_OK);
  EXPECT_EQ(read_file_bytes(at("OLD.DBF")), read_file_bytes(at("WANT.DBF")));
  EXPECT_EQ(read_file_bytes(at("OLD.DBT")), read_file_bytes(at("WANT.DBT")));
}

// The names of dir.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// In place.
TEST_F(NewDatabase, AFileThatCannotBeMadeInPlaceStopsWithItsCode) {
  // The opens in order: make the table, make the memo file.  Both are kept
  // open from there on; neither name is opened a second time.
  const struct {
    int open;
    int code;
    bool table_made;
  } cases[] = {
      {1, JOB_TABLE_NOT_MADE, false},
      {2, JOB_MEMO_NOT_MADE, true},
  };
  for (const auto& c : cases) {
    std::string name = at("N" + std::to_string(c.open) + ".DBF");
    fault_reset();
    fault_arm(FAULT_OPEN, c.open);
    JobStop stop = job_write_new_database(name.c_str(), JOB_CREATE_IN_PLACE, &table, &memo);
    EXPECT_EQ(fault_calls(FAULT_OPEN), c.open) << "no open after the failing one";
    fault_reset();
    EXPECT_EQ(stop.code, c.code) << "open " << c.open << " fails";
    EXPECT_FALSE(db_is_open(&table)) << "open " << c.open;
    EXPECT_FALSE(dbt_is_open(&memo)) << "open " << c.open;
    std::string table_bytes = read_file_bytes(name);
    EXPECT_EQ(table_bytes.size(), c.table_made ? static_cast<size_t>(LAYOUT_HEADER_LENGTH + 1) : 0u) << c.open;
    EXPECT_FALSE(host_path_exists(name_memo_of(name.c_str()).c_str())) << c.open;
  }
  fault_reset();
  ASSERT_EQ(job_write_new_database(at("ALL.DBF").c_str(), JOB_CREATE_IN_PLACE, &table, &memo).code, JOB_OK);
  EXPECT_EQ(fault_calls(FAULT_OPEN), 2) << "each name is opened once";
}

// Beside.
TEST_F(NewDatabase, AFileThatCannotBeMadeBesideStopsAndLeavesNothing) {
  // The opens in order: the journal, the new table and the new memo file
  // beside the names.  Each is kept open from there on; no name is opened a
  // second time, and neither of the database's names is ever opened.
  ASSERT_EQ(job_write_new_database(at("ALL.DBF").c_str(), JOB_CREATE_BESIDE, &table, &memo).code, JOB_OK);
  const int opens = fault_calls(FAULT_OPEN);
  EXPECT_EQ(opens, 3);
  for (int n = 1; n <= opens; ++n) {
    SCOPED_TRACE("open " + std::to_string(n) + " fails");
    const std::string name = at("N.DBF");
    fault_reset();
    fault_arm(FAULT_OPEN, n);
    JobStop stop = job_write_new_database(name.c_str(), JOB_CREATE_BESIDE, &table, &memo);
    fault_reset();
    EXPECT_EQ(stop.code, JOB_TABLE_NOT_REPLACED);
    EXPECT_FALSE(db_is_open(&table));
    EXPECT_FALSE(dbt_is_open(&memo));
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"ALL.DBF", "ALL.DBT"})) << "a file is left";
  }
}

TEST_F(NewDatabase, ANameThatHoldsSomethingAlreadyIsNeverReached) {
  // What appeared at a name after the checks: create takes its failure path
  // and leaves the thing at the name, and what a link leads to, as it was.
  // In place, a memo name taken leaves the new table made before it;
  // beside, nothing of the create is left.
  const struct {
    const char* what;
    JobCreateWay way;
    const char* taken;  // the name that holds a link to OTHER
    int code;
    std::vector<std::string> left;  // the names in the directory afterwards
  } cases[] = {
      {"in place, a link at the table name", JOB_CREATE_IN_PLACE, "T1.DBF", JOB_TABLE_NOT_MADE, {"OTHER", "T1.DBF"}},
      {"in place, a link at the memo name", JOB_CREATE_IN_PLACE, "T2.DBT", JOB_MEMO_NOT_MADE,
       {"OTHER", "T2.DBF", "T2.DBT"}},
      {"beside, a link at the table name", JOB_CREATE_BESIDE, "T3.DBF", JOB_TABLE_NOT_MADE, {"OTHER", "T3.DBF"}},
      {"beside, a link at the memo name", JOB_CREATE_BESIDE, "T4.DBT", JOB_MEMO_NOT_MADE, {"OTHER", "T4.DBT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file_bytes(at("OTHER"), "another file");
    ASSERT_EQ(symlink(at("OTHER").c_str(), at(c.taken).c_str()), 0);
    std::string name = at(c.taken);
    name.back() = 'F';
    EXPECT_EQ(job_write_new_database(name.c_str(), c.way, &table, &memo).code, c.code);
    EXPECT_EQ(read_file_bytes(at("OTHER")), "another file");
    struct stat st;
    EXPECT_TRUE(lstat(at(c.taken).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "the link stays";
    EXPECT_EQ(names_in(dir.path), c.left);
    for (const std::string& n : c.left)
      if (n != "OTHER") std::filesystem::remove(at(n));
  }
}

TEST_F(NewDatabase, DeleteAllThatFailsOnTheWayLeavesTheOldDatabase) {
  ASSERT_EQ(sample_build(at("OLD.DBF").c_str(), sample_generate(30, 5, SAMPLE_MEMO_MIXED)), 0);
  const std::string old_table = read_file_bytes(at("OLD.DBF")), old_memo = read_file_bytes(at("OLD.DBT"));
  const char* const texts[JOB_CAPTIONS] = {"a", "b", "c", "d", "e"};
  JobCaptions kept = captions_of(texts);
  fault_reset();
  ASSERT_EQ(job_write_new_database(at("OLD.DBF").c_str(), &kept, &table, &memo).code, JOB_OK);
  const int opens = fault_calls(FAULT_OPEN), writes = fault_calls(FAULT_WRITE);
  ASSERT_EQ(opens, 4) << "the old table, locked again, its journal, and the two new files, made beside the old ones";
  // Every failing open and write: its code, both files closed, the old
  // database as it was and nothing left beside it.
  struct Point {
    FaultOp op;
    int nth;
  };
  std::vector<Point> points;
  for (int n = 1; n <= opens; ++n) points.push_back({FAULT_OPEN, n});
  for (int n = 1; n <= writes; ++n) points.push_back({FAULT_WRITE, n});
  for (const Point& p : points) {
    SCOPED_TRACE(testing::Message() << (p.op == FAULT_OPEN ? "open " : "write ") << p.nth);
    write_file_bytes(at("OLD.DBF"), old_table);
    write_file_bytes(at("OLD.DBT"), old_memo);
    fault_reset();
    fault_arm(p.op, p.nth);
    JobStop stop = job_write_new_database(at("OLD.DBF").c_str(), &kept, &table, &memo);
    fault_reset();
    EXPECT_NE(stop.code, JOB_OK);
    EXPECT_FALSE(db_is_open(&table));
    EXPECT_FALSE(dbt_is_open(&memo));
    EXPECT_TRUE(read_file_bytes(at("OLD.DBF")) == old_table) << "the old table changed";
    EXPECT_TRUE(read_file_bytes(at("OLD.DBT")) == old_memo) << "the old memo file changed";
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 2u) << "a new file is left beside the old ones";
  }
}

// In place, every failing write after both files are made stops the work at
// once: a
// failed record leaves both files open and nothing written after it, a
// failed help text closes both.
TEST_F(NewDatabase, AFailedWriteInPlaceStopsTheWorkWhereItHappened) {
  fault_reset();
  DbTable t{};
  DbMemo m{};
  ASSERT_EQ(job_make_pair(at("PAIR.DBF").c_str(), &t, &m), JOB_OK);
  db_close(&t);
  dbt_close(&m);
  const int pair_writes = fault_calls(FAULT_WRITE);
  fault_reset();
  ASSERT_EQ(job_write_new_database(at("CLEAN.DBF").c_str(), JOB_CREATE_IN_PLACE, &t, &m).code, JOB_OK);
  const int all_writes = fault_calls(FAULT_WRITE);
  ASSERT_GT(all_writes, pair_writes);

  bool record_seen = false, help_seen = false;
  for (int n = pair_writes + 1; n <= all_writes; ++n) {
    std::string name = at("W" + std::to_string(n) + ".DBF");
    fault_reset();
    fault_arm(FAULT_WRITE, n);
    JobStop stop = job_write_new_database(name.c_str(), JOB_CREATE_IN_PLACE, &table, &memo);
    fault_reset();
    std::string table_bytes = read_file_bytes(name);
    std::string memo_bytes = read_file_bytes(name_memo_of(name.c_str()));
    uint32_t count = static_cast<unsigned char>(table_bytes[4]);
    if (stop.code == JOB_RECORD_FAILED) {
      record_seen = true;
      EXPECT_EQ(stop.record, DB_ERR_IO) << "write " << n;
      EXPECT_TRUE(db_is_open(&table) && dbt_is_open(&memo)) << "write " << n << ": left open";
      // Record 1 failed: no help text after it.  Record 2 failed: the help
      // text is there, the table counts record 1 only.
      bool help_stored = memo_bytes.size() > 513;
      EXPECT_EQ(count, help_stored ? 1u : 0u) << "write " << n;
    } else {
      EXPECT_EQ(stop.code, JOB_HELP_NOT_STORED) << "write " << n;
      help_seen = true;
      EXPECT_FALSE(db_is_open(&table) || dbt_is_open(&memo)) << "write " << n << ": closed";
      EXPECT_EQ(count, 1u) << "write " << n << ": the caption record only";
    }
    db_close(&table);
    dbt_close(&memo);
  }
  EXPECT_TRUE(record_seen);
  EXPECT_TRUE(help_seen);
}

// Beside, every failing write stops the work at once with its reason, both
// files closed and nothing left under the names or beside them: a failed
// record with the engine's result, a failed help text as the memo file's.
TEST_F(NewDatabase, AFailedWriteBesideStopsTheWorkAndLeavesNothing) {
  fault_reset();
  ASSERT_EQ(job_write_new_database(at("CLEAN.DBF").c_str(), JOB_CREATE_BESIDE, &table, &memo).code, JOB_OK);
  const int all_writes = fault_calls(FAULT_WRITE);
  ASSERT_GT(all_writes, 4);
  bool record_seen = false, help_seen = false;
  for (int n = 1; n <= all_writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    fault_reset();
    fault_arm(FAULT_WRITE, n);
    JobStop stop = job_write_new_database(at("W.DBF").c_str(), JOB_CREATE_BESIDE, &table, &memo);
    fault_reset();
    EXPECT_NE(stop.code, JOB_OK);
    if (stop.code == JOB_RECORD_FAILED) {
      record_seen = true;
      EXPECT_EQ(stop.record, DB_ERR_IO);
    }
    help_seen |= stop.code == JOB_HELP_NOT_STORED;
    EXPECT_FALSE(db_is_open(&table) || dbt_is_open(&memo)) << "left open";
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"CLEAN.DBF", "CLEAN.DBT"})) << "a file is left";
  }
  EXPECT_TRUE(record_seen);
  EXPECT_TRUE(help_seen);
}

TEST_F(NewDatabase, TheCaptionsWriteOverRecordOneOnly) {
  ASSERT_EQ(sample_build(at("T.DBF").c_str(), sample_generate(3, 0, SAMPLE_MEMO_SHORT)), 0);
  std::string before = read_file_bytes(at("T.DBF"));
  ASSERT_EQ(db_open(at("T.DBF").c_str(), &table), DB_OK);
  const char* const texts[JOB_CAPTIONS] = {"a", "b", "c", "d", "e"};
  JobCaptions kept = captions_of(texts);
  EXPECT_EQ(job_write_captions(&table, &kept), DB_OK);
  ASSERT_EQ(db_close(&table), DB_OK);
  std::string after = read_file_bytes(at("T.DBF"));
  ASSERT_EQ(after.size(), before.size());
  std::string want = std::string(33, ' ');
  for (const char* t : texts) want += std::string(29, ' ') + t;
  want += std::string(10, ' ');
  EXPECT_EQ(after.substr(LAYOUT_HEADER_LENGTH + 1, 193), want);
  size_t rest = LAYOUT_HEADER_LENGTH + LAYOUT_RECORD_LENGTH;
  EXPECT_EQ(after.substr(rest), before.substr(rest));
}

TEST_F(NewDatabase, CaptionsReadFromRecordOneLoseOnlyTheHalvesOfACutCharacter) {
  ASSERT_EQ(job_make_pair(at("T.DBF").c_str(), &table, &memo), JOB_OK);
  JobCaptions kept{};
  std::strcpy(kept.text[0], "before");
  EXPECT_EQ(job_read_captions(&table, &kept), DB_ERR_EOF) << "no record 1 yet";
  EXPECT_STREQ(kept.text[0], "before") << "kept as it was";

  // FIELD_A is bytes 33-62, FIELD_B 63-92: "あ" (82h A0h) at 62-63 straddles them.
  std::string image = std::string(33, ' ') + std::string(29, 'a') + "\x82\xA0" + std::string(29, 'b') +
                      std::string(90, 'c') + std::string(10, ' ');
  ASSERT_EQ(image.size(), 193u);
  ASSERT_EQ(db_append(&table, image.c_str()), DB_OK);
  EXPECT_EQ(job_read_captions(&table, &kept), DB_OK);
  EXPECT_EQ(std::string(kept.text[0]), std::string(29, 'a') + " ");
  EXPECT_EQ(std::string(kept.text[1]), " " + std::string(29, 'b'));
  EXPECT_EQ(std::string(kept.text[4]), std::string(30, 'c'));
}

}  // namespace

// pelmo import --update killed at random moments (SIGKILL) of its work, from
// the moment it has locked the table (step_run.h: KillSpan): once the next
// program has settled the database's journal, every record is its old self
// with its old memo text, or every record its new self with its new text,
// never a record that names a text that is not there, and the header still
// counts every record.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "db/settle.h"
#include "rel_support.h"
#include "step_run.h"
#include "support/file_bytes.h"
#include "support/memo_bytes.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

const std::string PELMO = std::string(PELMO_BIN_DIR) + "/pelmo";
const std::string STEPPED = std::string(PELMO_BIN_DIR) + "/pelmo_stepped";

constexpr int32_t RECORDS = 20000;
constexpr int KILLS = 12;
constexpr int MAX_ROUNDS = 150;

void copy_over(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// Each file record as a reader sees it: its bytes and the memo text it
// names ("<no text>" when the block lies past the memo file's header or
// holds no end mark).
std::vector<std::string> reader_records(const std::string& table, const std::string& memo) {
  const size_t pointer = 1 + static_cast<size_t>(LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset);
  const uint32_t next = memo_next_block(memo);
  std::vector<std::string> out;
  const std::vector<std::string> records = file_records(table);
  for (size_t k = 2; k < records.size(); ++k) {
    const std::string& r = records[k];
    const int32_t block = dbt_field_block(r.c_str() + pointer);
    const size_t at = static_cast<size_t>(block) * DBT_BLOCK;
    const size_t end = block > 0 && static_cast<uint32_t>(block) < next && at < memo.size() ? memo.find('\x1A', at)
                                                                                            : std::string::npos;
    out.push_back(r + "|" + (end == std::string::npos ? std::string("<no text>") : memo.substr(at, end - at)));
  }
  return out;
}

class KillPelmoUpdate : public ::testing::Test {
 protected:
  TempDir dir;
  std::string original = dir.file("ORIG.DBF"), work = dir.file("WORK.DBF");

  void SetUp() override {
    if (!std::filesystem::exists(PELMO)) GTEST_SKIP() << "pelmo is not built";
    ASSERT_EQ(sample_build_generated(original.c_str(), RECORDS, 9, SAMPLE_MEMO_MIXED, 17), 0);
    double t = 0;
    const std::string exported = dir.file("export.jsonl");
    ASSERT_EQ(
        program_timed({PELMO, "export", original, "--format", "jsonl", "--deleted", "-o", exported}, dir.path, &t), 0);
    // Every row gives FIELD_A a new value, every third a new memo text too:
    // the record and stamp of the export, then the new values.
    const std::string rows = read_file_bytes(exported);
    std::string edited;
    size_t at = 0;
    for (int k = 0; at < rows.size(); ++k) {
      const size_t end = rows.find('\n', at);
      const std::string line = rows.substr(at, end - at);
      at = end + 1;
      edited += line.substr(0, line.find(",\"deleted\"")) + ",\"FIELD_A\":\"updated " + std::to_string(k) + "\"";
      if (k % 3 == 0) edited += ",\"memo\":\"a new text of row " + std::to_string(k) + "\\nwith two lines\"";
      edited += "}\n";
    }
    write_file_bytes(dir.file("edited.jsonl"), edited);
  }
  void restore() {
    copy_over(original, work);
    copy_over(dir.file("ORIG.DBT"), dir.file("WORK.DBT"));
  }
};

TEST_F(KillPelmoUpdate, EveryRecordIsOldOrNewAndNamesATextThatIsThere) {
  const std::vector<std::string> args = {STEPPED, "import", work, dir.file("edited.jsonl"), "--update"};
  const std::vector<std::string> old_records =
      reader_records(read_file_bytes(original), read_file_bytes(dir.file("ORIG.DBT")));
  KillSpan span;
  for (int i = 0; i < 3; ++i) {
    restore();
    ASSERT_EQ(program_timed_from(args, dir.path, DB_STEP_TABLE_LOCKED, &span), 0);
  }
  const std::vector<std::string> new_records =
      reader_records(read_file_bytes(work), read_file_bytes(dir.file("WORK.DBT")));
  ASSERT_EQ(new_records.size(), static_cast<size_t>(RECORDS));
  for (size_t k = 0; k < new_records.size(); ++k) ASSERT_NE(new_records[k], old_records[k]) << "record " << k + 3;
  std::printf("[ kill   ] pelmo import --update of %d rows takes %.3f s\n", RECORDS, kill_span(span));

  std::mt19937 rng(20261230);
  int killed = 0, rounds = 0, partly = 0;
  for (; rounds < MAX_ROUNDS && killed < KILLS; ++rounds) {
    restore();
    std::string round;
    const KillRound k = program_killed_at_random(&rng, args, dir.path, DB_STEP_TABLE_LOCKED, &span, rounds, &round);
    SCOPED_TRACE(round);
    if (k.killed) ++killed;
    // The next program that opens the database settles what the kill left.
    EXPECT_NE(db_settle(work.c_str(), 0, nullptr), DB_SETTLE_CANNOT);
    const std::string table = read_file_bytes(work);
    EXPECT_EQ(file_count(table), static_cast<uint32_t>(RECORDS + 2));
    const std::vector<std::string> now = reader_records(table, read_file_bytes(dir.file("WORK.DBT")));
    ASSERT_EQ(now.size(), old_records.size());
    int old_left = 0, new_left = 0;
    for (size_t k = 0; k < now.size(); ++k) {
      const bool is_old = now[k] == old_records[k], is_new = now[k] == new_records[k];
      old_left += is_old;
      new_left += is_new;
      if (!is_old && !is_new) {
        ADD_FAILURE() << "record " << k + 3 << " is neither old nor new: " << now[k].substr(0, 240);
        break;
      }
    }
    partly += old_left > 0 && new_left > 0;
    if (!k.killed) {
      EXPECT_EQ(new_left, static_cast<int>(now.size())) << "a run that ended left old records";
    }
  }
  std::printf("[ kill   ] %d of %d runs killed, %d of them left some records old and others new\n", killed, rounds,
              partly);
  EXPECT_EQ(killed, KILLS) << "runs ended by the kill, of " << rounds;
  EXPECT_EQ(partly, 0) << "the update is not all or nothing";
}

}  // namespace

// A pack and a compacting copy killed at random moments (SIGKILL, seeded):
// whatever moment the kill hits, the records the header counts hold every
// record that was to remain, no active record is torn (at most one record,
// marked deleted, may hold bytes of two), the table still exports, and the
// copy's source is byte for byte as it was.  The moments are spread over
// the work from the moment the table is locked (step_run.h: KillSpan); a
// run that ends before its moment leaves the whole result.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "db/layout.h"
#include "db/memo.h"
#include "db/settle.h"
#include "rel_support.h"
#include "step_run.h"
#include "tools/sample_db.h"

namespace {

const std::string RUNNER = std::string(PELMO_BIN_DIR) + "/pelmo_job_runner";
const std::string PELMOTXT = std::string(PELMO_BIN_DIR) + "/PELMOTXT";

// PELMOTXT exports the table: status 0 and one line per file record.
std::string export_problem(const std::string& table, const std::string& dir) {
  std::string out = dir + "/export.txt";
  std::filesystem::remove(out);
  int status = program_status(program_start({PELMOTXT, table, out, "SDF"}, dir));
  std::string text = read_file_bytes(out);
  uint32_t count = file_count(read_file_bytes(table));
  size_t lines = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  std::filesystem::remove(out);
  if (count < 3) return "";  // a table without file records is refused, as it should be
  if (status != 0) return "PELMOTXT failed with status " + std::to_string(status);
  if (lines != count - 2)
    return "PELMOTXT wrote " + std::to_string(lines) + " lines for " + std::to_string(count) + " records";
  return "";
}

constexpr int32_t PACK_RECORDS = 200000;
// Runs go on until this many were killed part-way, at most MAX_ROUNDS of
// them (a run that ends before its kill counts as a run, not a kill).
constexpr int PACK_KILLS = 6;
constexpr int MAX_ROUNDS = 60;

// A record's field data (its flag aside) as one number, for sets of 200,000.
uint64_t body_key(const std::string& record) {
  return std::hash<std::string_view>{}(std::string_view(record).substr(1));
}

TEST(KillJobs, PackKilledAnywhereLosesNoRecordAndTearsNoActiveOne) {
  TempDir dir;
  const std::string original = dir.file("ORIG.DBF"), table = dir.file("WORK.DBF");
  // The pack reads the table alone; a memo text for each record would make
  // a memo file of 100 MB to copy before every round.
  ASSERT_EQ(sample_build_generated(original.c_str(), PACK_RECORDS, 10, SAMPLE_MEMO_NONE, 11), 0);
  const std::vector<std::string> records = file_records(read_file_bytes(original));
  ASSERT_EQ(records.size(), static_cast<size_t>(PACK_RECORDS) + 2);
  std::unordered_set<uint64_t> any_body, keep_body, marked_only;
  size_t active = 0;
  for (const std::string& r : records) {
    any_body.insert(body_key(r));
    if (r[0] == ' ') {
      ++active;
      keep_body.insert(body_key(r));
    }
  }
  for (const std::string& r : records)
    if (r[0] != ' ' && !keep_body.count(body_key(r))) marked_only.insert(body_key(r));

  const std::vector<std::string> args = {RUNNER, "pack", table};
  KillSpan span;
  for (int i = 0; i < 3; ++i) {
    std::filesystem::copy_file(original, table, std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(program_timed_from(args, dir.path, DB_STEP_TABLE_LOCKED, &span), 0);
    ASSERT_EQ(file_count(read_file_bytes(table)), active) << "a complete pack keeps the active records";
  }
  std::printf("[ kill   ] a whole pack of %d records takes %.2f s\n", PACK_RECORDS + 2, kill_span(span));

  std::mt19937 rng(20261220);
  int killed = 0, rounds = 0;
  for (; rounds < MAX_ROUNDS && killed < PACK_KILLS; ++rounds) {
    std::filesystem::copy_file(original, table, std::filesystem::copy_options::overwrite_existing);
    std::string round;
    const KillRound k = program_killed_at_random(&rng, args, dir.path, DB_STEP_TABLE_LOCKED, &span, rounds, &round);
    SCOPED_TRACE(round);
    if (k.killed) ++killed;
    std::unordered_set<uint64_t> seen;
    int torn = 0, torn_marked = 0, revived = 0;
    for (const std::string& r : file_records(read_file_bytes(table))) {
      uint64_t key = body_key(r);
      if (!any_body.count(key)) ++(r[0] == '*' ? torn_marked : torn);
      if (r[0] == ' ' && marked_only.count(key)) ++revived;
      seen.insert(key);
    }
    size_t lost = 0;
    for (uint64_t key : keep_body) lost += !seen.count(key);
    EXPECT_EQ(lost, 0u) << "records to remain no longer counted";
    EXPECT_EQ(torn, 0) << "counted records not marked deleted that are no original record";
    EXPECT_LE(torn_marked, 1) << "records marked deleted that are no original record";
    EXPECT_EQ(revived, 0) << "deletion-marked records counted as active";
    if (!k.killed) {
      EXPECT_EQ(file_count(read_file_bytes(table)), active) << "a run that ended is the whole pack";
    }
    EXPECT_EQ(export_problem(table, dir.path), "");
  }
  EXPECT_EQ(killed, PACK_KILLS) << "runs ended by the kill, of " << rounds;
}

constexpr int32_t COPY_RECORDS = 10000;
constexpr int COPY_KILLS = 6;

TEST(KillJobs, CopyKilledAnywhereLeavesTheSourceAndAConsistentTarget) {
  TempDir dir;
  const std::string source = dir.file("SRC.DBF"), source_memo = dir.file("SRC.DBT");
  const std::string target = dir.file("NEW.DBF"), target_memo = dir.file("NEW.DBT");
  ASSERT_EQ(sample_build_generated(source.c_str(), COPY_RECORDS, 10, SAMPLE_MEMO_MIXED, 12), 0);
  const std::string source_bytes = read_file_bytes(source), memo_bytes = read_file_bytes(source_memo);

  const std::vector<std::string> args = {RUNNER, "copy", source, target};
  KillSpan span;
  for (int i = 0; i < 3; ++i) {
    std::filesystem::remove(target);
    std::filesystem::remove(target_memo);
    ASSERT_EQ(program_timed_from(args, dir.path, DB_STEP_TABLE_LOCKED, &span), 0);
  }
  const std::vector<std::string> full_records = file_records(read_file_bytes(target));
  const std::string full_memo = read_file_bytes(target_memo);
  ASSERT_EQ(full_records.size(), 2u + static_cast<size_t>(COPY_RECORDS) - COPY_RECORDS / 10);
  const LayoutField& list = LAYOUT_FIELD_AT[LAYOUT_FIELD_COUNT - 1];
  auto text_at = [&](const std::string& memo, const std::string& record) {
    int32_t block = dbt_field_block(record.substr(1 + list.offset, list.width).c_str());
    size_t at = static_cast<size_t>(block) * DBT_BLOCK;
    if (block < 1 || at >= memo.size()) return std::string("(none)");
    size_t end = memo.find('\x1A', at);
    return end == std::string::npos ? std::string("(unended)") : memo.substr(at, end - at + 1);
  };

  std::printf("[ kill   ] a whole copy of %d records takes %.2f s\n", COPY_RECORDS + 2, kill_span(span));
  std::mt19937 rng(20261221);
  int killed = 0, rounds = 0;
  for (; rounds < MAX_ROUNDS && killed < COPY_KILLS; ++rounds) {
    std::filesystem::remove(target);
    std::filesystem::remove(target_memo);
    std::string round;
    const KillRound k = program_killed_at_random(&rng, args, dir.path, DB_STEP_TABLE_LOCKED, &span, rounds, &round);
    SCOPED_TRACE(round);
    if (k.killed) ++killed;
    EXPECT_TRUE(read_file_bytes(source) == source_bytes) << "the source table changed";
    EXPECT_TRUE(read_file_bytes(source_memo) == memo_bytes) << "the source memo file changed";
    // What the target's header counts is what the copy makes there, each
    // record with its whole text.
    const std::vector<std::string> have = file_records(read_file_bytes(target));
    const std::string memo = read_file_bytes(target_memo);
    ASSERT_LE(have.size(), full_records.size());
    size_t bad = 0;
    for (size_t i = 0; i < have.size(); ++i) {
      if (have[i] != full_records[i] || (i > 0 && text_at(memo, have[i]) != text_at(full_memo, full_records[i]))) {
        bad = i + 1;
        break;
      }
    }
    EXPECT_EQ(bad, 0u) << "first counted target record that is not the copied one, of " << have.size();
    if (!k.killed) {
      EXPECT_EQ(have.size(), full_records.size()) << "a run that ended is the whole copy";
    }
    EXPECT_EQ(export_problem(target, dir.path), "");
  }
  EXPECT_EQ(killed, COPY_KILLS) << "runs ended by the kill, of " << rounds;
}

}  // namespace

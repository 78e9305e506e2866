// pelmo repair killed at random moments (SIGKILL): after every kill the
// database is the old one or the repaired one, byte for byte, the kept file
// beside the repaired one whole; a kill may leave the unfinished new files
// (.new) and, before the renames, the kept file beside the old database.
// Between the two renames (the memo file first) the old table stands beside
// the new memo file, which keeps the old one's bytes at their offsets: that
// table reads every text it read before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "rel_support.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

const std::string PELMO = std::string(PELMO_BIN_DIR) + "/pelmo";

constexpr int32_t RECORDS = 40000;
constexpr int KILLS = 30;
constexpr int MAX_ROUNDS = 300;

void copy_over(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

int remove_leftovers(const std::string& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".new") n += std::filesystem::remove(e.path()) ? 1 : 0;
  return n;
}

// Damage that changes both files and fills the kept file: every 97th
// record's SOURCELIST blank, every 89th a flag of 00h, the last record cut.
void damage(const std::string& dbf) {
  std::string t = read_file_bytes(dbf);
  const size_t pointer = 1 + static_cast<size_t>(LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset);
  for (int64_t n = 3; n <= RECORDS + 2; ++n) {
    const size_t at = LAYOUT_HEADER_LENGTH + static_cast<size_t>(n - 1) * LAYOUT_RECORD_LENGTH;
    if (n % 97 == 0) t.replace(at + pointer, 10, 10, ' ');
    if (n % 89 == 0) t[at] = '\0';
  }
  t.resize(t.size() - 1 - 50);
  write_file_bytes(dbf, t);
}

TEST(KillPelmoRepair, EveryKillLeavesTheOldDatabaseOrTheRepairedOne) {
  if (!std::filesystem::exists(PELMO)) GTEST_SKIP() << "pelmo is not built";
  TempDir dir;
  const std::string orig = dir.file("ORIG.DBF"), table = dir.file("WORK.DBF"), memo = dir.file("WORK.DBT");
  const std::string kept = dir.file("WORK.DBF.kept");
  ASSERT_EQ(sample_build_generated(orig.c_str(), RECORDS, 7, SAMPLE_MEMO_SHORT, 53), 0);
  damage(orig);
  const std::string old_table = read_file_bytes(orig), old_memo = read_file_bytes(dir.file("ORIG.DBT"));
  auto put_back = [&] {
    copy_over(orig, table);
    copy_over(dir.file("ORIG.DBT"), memo);
    std::filesystem::remove(kept);
  };

  // The middle one of three whole runs sets the span the kills fall in.
  double times[3];
  for (double& t : times) {
    put_back();
    ASSERT_EQ(program_timed({PELMO, "repair", table}, dir.path, &t), 0);
  }
  std::sort(std::begin(times), std::end(times));
  const double full = times[1];
  const std::string new_table = read_file_bytes(table), new_memo = read_file_bytes(memo), new_kept = read_file_bytes(kept);
  ASSERT_NE(new_table, old_table);
  ASSERT_NE(new_memo, old_memo);
  ASSERT_FALSE(new_kept.empty());
  std::printf("[ kill   ] pelmo repair of %d records takes %.3f s\n", RECORDS + 2, full);

  std::mt19937 rng(20261231);
  std::uniform_real_distribution<double> moment(0.0, full);
  int killed = 0, old_left = 0, new_left = 0, half = 0, leftovers = 0, kept_beside_old = 0;
  int rounds = 0;
  for (; rounds < MAX_ROUNDS && killed < KILLS; ++rounds) {
    put_back();
    const double after = moment(rng);
    SCOPED_TRACE(testing::Message() << "round " << rounds << ", killed after " << after << " s of " << full << " s");
    if (program_killed({PELMO, "repair", table}, dir.path, after)) ++killed;
    const std::string t = read_file_bytes(table), m = read_file_bytes(memo);
    const bool table_old = t == old_table, table_new = t == new_table;
    const bool memo_old = m == old_memo, memo_new = m == new_memo;
    EXPECT_TRUE(table_old || table_new) << "the table is neither the old one nor the repaired one (" << t.size() << " bytes)";
    EXPECT_TRUE(memo_old || memo_new) << "the memo file is neither the old one nor the repaired one (" << m.size() << " bytes)";
    EXPECT_FALSE(table_new && memo_old) << "the repaired table stands beside the old memo file";
    const bool has_kept = std::filesystem::exists(kept);
    if (table_new || memo_new) {
      EXPECT_TRUE(has_kept && read_file_bytes(kept) == new_kept) << "the kept file is not whole beside the repaired files";
    }
    old_left += table_old && memo_old;
    new_left += table_new && memo_new;
    half += table_old && memo_new;
    kept_beside_old += table_old && memo_old && has_kept;
    leftovers += remove_leftovers(dir.path);
  }
  std::printf("[ kill   ] %d of %d runs killed: %d left the old database (%d with the kept file beside it), %d the "
              "repaired one, %d the old table beside the new memo file, %d unfinished files beside them\n",
              killed, rounds, old_left, kept_beside_old, new_left, half, leftovers);
  EXPECT_EQ(killed, KILLS) << "runs ended by the kill, of " << rounds;
}

}  // namespace

// The record commands with a failing file operation at each step of a run:
// the command fails, and once the next program has opened the database (its
// journal settled) the record is the old one or the new one, never a record
// that names a memo text which is not whole in the memo file; the old one is
// both files byte for byte as they were (a failed add or memo --set cuts the
// memo file back).  Too little free space refuses before the first write.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "db/journal.h"
#include "db/memo.h"
#include "db/settle.h"
#include "host/file.h"
#include "host/fault.h"
#include "pelmo/cli/commands.h"
#include "pelmo/record_edit_fixture.h"

namespace {

class RecordFaultTest : public FaultDbTest {
 protected:
  void put_back() {
    write_file_bytes(dbf, table_before);
    write_file_bytes(dbt, memo_before);
  }
  // What the next program that opens the database finds: the journal that a
  // failed run may leave (a change made but not all written in place)
  // settled first.
  std::string judged(const std::function<std::string()>& judge) {
    if (db_settle(dbf.c_str(), 0, nullptr) == DB_SETTLE_CANNOT) return "a journal is left that cannot be settled";
    if (host_path_exists((dbf + DB_JOURNAL_SUFFIX).c_str())) return "a journal is left";
    return judge();
  }
  // Run the command once clean, then with the nth call of each kind failing
  // (and each read cut short) for n = 1, 2, ... until the run no longer
  // reaches an nth call; judge says "old", "new" or what is wrong.  (A write
  // cut short may leave the record it writes half written: nothing promises
  // more of one write.)
  void every_fault(int (*command)(int, char**), const std::vector<std::string>& args,
                   const std::function<std::string()>& judge) {
    fault_reset();
    ASSERT_EQ(run_here(command, args), 0);
    ASSERT_EQ(judged(judge), "new");
    int faults = 0;
    for (int op = 0; op < FAULT_OP_COUNT; ++op) {
      for (FaultKind kind : {FAULT_ERROR, FAULT_SHORT}) {
        if (kind == FAULT_SHORT && op != FAULT_READ) continue;
        for (int nth = 1; nth < 10000; ++nth) {
          put_back();
          fault_reset();
          fault_arm(static_cast<FaultOp>(op), nth, kind);
          const int status = run_here(command, args);
          const bool fired = fault_fired();
          fault_reset();
          const std::string state = judged(judge);
          const std::string at = std::string(fault_op_name(static_cast<FaultOp>(op))) + " " + std::to_string(nth) +
                                 (kind == FAULT_SHORT ? " short" : "") + (fired ? "" : " (never fired)");
          EXPECT_TRUE(state == "old" || state == "new") << at << ": " << state;
          EXPECT_TRUE(status != 0 || state == "new") << at << ": a failure reported success";
          if (!fired) {
            EXPECT_TRUE(status == 0 && state == "new") << at << ": a run without a fault did not complete";
            break;
          }
          ++faults;
        }
      }
    }
    EXPECT_GT(faults, 3);
  }
};

TEST_F(RecordFaultTest, MemoSetWithAFailureAnywhere) {
  write_file_bytes(dir.file("new.txt"), std::string(1200, 'n'));
  const int32_t old_block = block_of(table_before, 5);
  every_fault(pelmo_memo, {"memo", dbf, "5", "--set", dir.file("new.txt")}, [&]() -> std::string {
    const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
    if (!differ_only_in(table_before, table, {{1, 4}, field_range(5, LAYOUT_SOURCELIST_FIELD)}))
      return "the table changed elsewhere";
    const int32_t block = block_of(table, 5);
    if (block == old_block)
      return table == table_before && memo == memo_before ? "old" : "the text taken back left bytes";
    const size_t at = static_cast<size_t>(block) * 512;
    if (memo.size() < at + 1201 || memo.compare(at, 1201, std::string(1200, 'n') + "\x1A") != 0)
      return "the record names a text that is not whole";
    if (le32_at(memo, 0) <= static_cast<uint32_t>(block)) return "the memo header does not count the text";
    return "new";
  });
}

TEST_F(RecordFaultTest, SetWithAFailureAnywhere) {
  every_fault(pelmo_set, {"set", dbf, "4", "FILENAME=FAULT.TXT", "FIELD_C=x"}, [&]() -> std::string {
    const std::string table = read_file_bytes(dbf);
    std::string old_record = table_before.substr(static_cast<size_t>(flag_at(4)), LAYOUT_RECORD_LENGTH);
    std::string now = table.substr(static_cast<size_t>(flag_at(4)), LAYOUT_RECORD_LENGTH);
    if (!differ_only_in(table_before, table, {{1, 4}, {flag_at(4), flag_at(5)}})) return "the table changed elsewhere";
    if (now == old_record) return "old";
    std::string new_record = old_record;
    new_record.replace(1, 12, "FAULT.TXT   ");
    new_record.replace(1 + LAYOUT_FIELD_AT[6].offset, 30, "x" + std::string(29, ' '));
    return now == new_record ? "new" : "the record is neither";
  });
}

TEST_F(RecordFaultTest, AddWithAFailureAnywhere) {
  write_file_bytes(dir.file("a.txt"), "a");
  write_file_bytes(dir.file("b.txt"), "bb");
  every_fault(pelmo_add, {"add", dbf, dir.file("a.txt"), dir.file("b.txt")}, [&]() -> std::string {
    const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
    const size_t old_end = table_before.size() - 1;
    if (table.compare(8, old_end - 8, table_before, 8, old_end - 8) != 0) return "an old record changed";
    const uint32_t count = le32_at(table, 4);
    if (count == 8) return table == table_before && memo == memo_before ? "old" : "the records taken back left bytes";
    if (count != 10 || table.size() != old_end + 2 * LAYOUT_RECORD_LENGTH + 1) return "the table is neither";
    for (int n : {9, 10}) {
      const size_t at = static_cast<size_t>(block_of(table, n)) * 512;
      if (memo.size() <= at || memo[at] != '\x1A')
        return "record " + std::to_string(n) + " names a text that is not there";
    }
    return "new";
  });
}

TEST_F(RecordFaultTest, TooLittleFreeSpaceIsRefusedBeforeAnyWrite) {
  write_file_bytes(dir.file("a.txt"), "a");
  write_file_bytes(dir.file("big.txt"), std::string(200000, 'b'));
  const struct {
    std::vector<std::string> args;
    int (*command)(int, char**);
  } cases[] = {
      {{"add", dbf, dir.file("a.txt"), "--memo-from", dir.file("big.txt")}, pelmo_add},
      {{"memo", dbf, "5", "--set", dir.file("big.txt")}, pelmo_memo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    fault_reset();
    fault_free_bytes(200000);
    EXPECT_EQ(run_here(c.command, c.args), PELMO_FAILED);
    EXPECT_EQ(fault_calls(FAULT_WRITE), 0) << "a write before the refusal";
    fault_reset();
    EXPECT_TRUE(read_file_bytes(dbf) == table_before && read_file_bytes(dbt) == memo_before);
    EXPECT_FALSE(host_path_exists((dbf + DB_JOURNAL_SUFFIX).c_str()));
  }
}

}  // namespace

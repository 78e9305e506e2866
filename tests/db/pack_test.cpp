#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/table.h"
#include "db/table_fixture.h"
#include "host/fault.h"
#include "host/file.h"

namespace {

constexpr int DATA = 193;            // 194-byte records: 21 to a pack batch
constexpr int HEADER = 32 + 32 + 1;  // make_table's one field of 193 bytes

using Pack = OpenTableTest<DATA>;

// Flags for n records with the given record numbers dropped ('*').
std::string flags_dropping(int n, std::initializer_list<int> dropped) {
  std::string f(static_cast<size_t>(n), ' ');
  for (int d : dropped) f[static_cast<size_t>(d - 1)] = '*';
  return f;
}

TEST_F(Pack, ResultFilesForFlagPatterns) {
  const struct {
    const char* what;
    std::string flags;
  } cases[] = {
      {"nothing dropped", std::string(30, ' ')},
      {"all dropped", std::string(30, '*')},
      {"empty table", ""},
      {"first dropped", flags_dropping(30, {1})},
      {"last dropped", flags_dropping(30, {30})},
      {"0x00 flag dropped", std::string("  \0  ", 5)},
      {"any other flag dropped", "A *\x1A D "},
      {"drops across batch borders", flags_dropping(70, {2, 3, 23, 24, 25, 44, 45, 46, 47, 70})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fault_reset();
    db_close(&t);
    open_with(c.flags);
    // Bytes after the end-of-file mark are cut as well.
    patch_file(path, static_cast<long>(read_file_bytes(path).size()), "junk");
    std::string before = read_file_bytes(path);
    ASSERT_EQ(db_pack(&t), DB_OK);
    std::string after = read_file_bytes(path);
    EXPECT_EQ(after, packed_file(before));
    EXPECT_EQ(static_cast<uint32_t>(db_reccount(&t)), file_count(after));
    EXPECT_EQ(t.current_record, db_reccount(&t) + 1);
    EXPECT_EQ(db_is_deleted(&t), 0);
    EXPECT_NE(t.update_dd, 0);
  }
}

TEST_F(Pack, NothingDroppedRewritesNoRecord) {
  open_with(std::string(30, ' '));
  fault_log_writes(true);
  ASSERT_EQ(db_pack(&t), DB_OK);
  // Only the header and the end-of-file mark are written.
  const std::vector<FaultWrite>& log = fault_write_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].offset, 0);
  EXPECT_EQ(log[0].length, 32);
  EXPECT_EQ(log[1].offset, HEADER + 30 * (DATA + 1));
  EXPECT_EQ(log[1].length, 1);
  std::string after = read_file_bytes(path);
  EXPECT_EQ(after.size(), static_cast<size_t>(HEADER + 30 * (DATA + 1) + 1));
  EXPECT_EQ(after.back(), '\x1A');
  EXPECT_EQ(after.substr(1, 3), today_bytes());
  EXPECT_EQ(file_count(after), 30u);
}

TEST_F(Pack, AllDroppedLeavesHeaderAndMark) {
  open_with(std::string(12, '*'));
  ASSERT_EQ(db_pack(&t), DB_OK);
  std::string after = read_file_bytes(path);
  EXPECT_EQ(after.size(), static_cast<size_t>(HEADER + 1));
  EXPECT_EQ(after.back(), '\x1A');
  EXPECT_EQ(after[HEADER - 1], '\x0D');
  EXPECT_EQ(file_count(after), 0u);
  EXPECT_EQ(db_reccount(&t), 0);
}

TEST_F(Pack, ZeroFlagIsDroppedThoughNotReportedDeleted) {
  open_with(std::string("  \0 ", 4));
  std::string buf(DATA, '?');
  ASSERT_EQ(db_read(&t, 3, buf.data()), DB_OK);
  EXPECT_EQ(db_is_deleted(&t), 0);
  ASSERT_EQ(db_pack(&t), DB_OK);
  EXPECT_EQ(db_reccount(&t), 3);
  ASSERT_EQ(db_read(&t, 3, buf.data()), DB_OK);
  EXPECT_EQ(buf, record_image(4, DATA));
}

// 50 records, record 3 dropped: records 4 to 50 move to 3 to 49, written in
// batches of 21, 21 and 5.
TEST_F(Pack, MovesInBatchesOfTheBuffer) {
  open_with(flags_dropping(50, {3}));
  fault_log_writes(true);
  ASSERT_EQ(db_pack(&t), DB_OK);
  EXPECT_EQ(db_reccount(&t), 49);
  std::vector<FaultWrite> data;
  for (const FaultWrite& w : fault_write_log()) {
    if (w.length == DATA + 1) data.push_back(w);
  }
  ASSERT_EQ(data.size(), 47u);
  for (size_t i = 0; i < data.size(); ++i) {
    int32_t target = static_cast<int32_t>(i) + 3;
    EXPECT_EQ(data[i].offset, HEADER + (target - 1) * (DATA + 1)) << "write " << i;
  }
  // When the writes happen: stop the pack at the read of record E's flag and
  // count the data writes done by then.
  const struct {
    int32_t stop_at;
    size_t written;
  } batches[] = {{24, 0}, {25, 21}, {45, 21}, {46, 42}, {50, 42}};
  for (auto b : batches) {
    SCOPED_TRACE(b.stop_at);
    db_close(&t);
    open_with(flags_dropping(50, {3}));
    fault_reset();
    fault_log_writes(true);
    fault_arm(FAULT_READ, 2 * b.stop_at - 1);
    EXPECT_EQ(db_pack(&t), DB_ERR_IO);
    size_t n = 0;
    for (const FaultWrite& w : fault_write_log()) n += w.length == DATA + 1;
    EXPECT_EQ(n, b.written);
    EXPECT_EQ(db_reccount(&t), 50);
  }
}

TEST_F(Pack, RefusalsTouchNothing) {
  open_with(flags_dropping(4, {2}));
  std::string before = read_file_bytes(path);
  const struct {
    const char* what;
    int16_t record_length;
    int32_t count;
    int result;
  } cases[] = {
      {"record length 0", 0, 4, DB_ERR_GENERAL},
      {"record length 4097", 4097, 4, DB_ERR_MEMORY},
      {"record length negative", -2, 4, DB_ERR_MEMORY},
      {"record count above 2^31 in the file", DATA + 1, -16, DB_ERR_FORMAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DbTable odd = t;
    odd.record_length = c.record_length;
    odd.record_count = c.count;
    fault_reset();
    EXPECT_EQ(db_pack(&odd), c.result);
    EXPECT_EQ(fault_calls(FAULT_READ) + fault_calls(FAULT_WRITE) + fault_calls(FAULT_SEEK), 0);
  }
  DbTable closed{};
  EXPECT_EQ(db_pack(&closed), DB_ERR_OPEN);
  unsigned char small[DATA];
  EXPECT_EQ(db_pack_buffer(&t, small, DATA), DB_ERR_MEMORY);
  EXPECT_EQ(db_pack_buffer(&t, nullptr, 4096), DB_ERR_MEMORY);
  EXPECT_EQ(read_file_bytes(path), before);
}

// A table whose file holds fewer records than its header counts (cut short,
// or copied in part) is refused before anything is written: the file stays
// byte for byte as it was.  A file that holds them all, its end-of-file mark
// missing, still packs.
TEST_F(Pack, AFileThatLacksCountedRecordsIsLeftAsItWas) {
  const std::string flags = flags_dropping(30, {2, 9, 25});
  const struct {
    const char* what;
    long cut;  // bytes taken off the end of the file (its 1Ah included)
    int expected;
  } cases[] = {
      {"the last record one byte short", 2, DB_ERR_IO},
      {"the last record missing", 1 + (DATA + 1), DB_ERR_IO},
      {"the last ten records missing", 1 + 10 * (DATA + 1), DB_ERR_IO},
      {"only the header left", 1 + 30 * (DATA + 1), DB_ERR_IO},
      {"only the end-of-file mark missing", 1, DB_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db_close(&t);
    ASSERT_EQ(make_table(path, DATA, flags), DB_OK);
    std::string full = read_file_bytes(path);
    write_file_bytes(path, full.substr(0, full.size() - static_cast<size_t>(c.cut)));
    ASSERT_EQ(db_open(path.c_str(), &t), DB_OK);
    const std::string before = read_file_bytes(path);
    fault_reset();
    fault_log_writes(true);
    EXPECT_EQ(db_pack(&t), c.expected);
    if (c.expected != DB_OK) {
      EXPECT_EQ(fault_write_log().size(), 0u) << "nothing is written";
      EXPECT_EQ(read_file_bytes(path), before);
      EXPECT_EQ(db_reccount(&t), 30);
    } else {
      EXPECT_EQ(read_file_bytes(path), packed_file(full));
    }
  }
  // The header counts more records than the file ever held.
  db_close(&t);
  ASSERT_EQ(make_table(path, DATA, flags), DB_OK);
  patch_file(path, 4, std::string("\x40\x00\x00\x00", 4));  // 64 records
  ASSERT_EQ(db_open(path.c_str(), &t), DB_OK);
  const std::string before = read_file_bytes(path);
  EXPECT_EQ(db_pack(&t), DB_ERR_IO);
  EXPECT_EQ(read_file_bytes(path), before);
}

TEST(PackLongRecords, RecordAbove4096GivesMemory) {
  TempDir dir;
  std::string path = dir.file("l.dbf");
  // A real file of 4097-byte records cannot be created (4000 data bytes at
  // most), so the header of a 4000-byte table is patched.
  ASSERT_EQ(make_table(path, 4000, " * "), DB_OK);
  patch_file(path, 10, std::string("\x01\x10", 2));  // 4097
  std::string before = read_file_bytes(path);
  DbTable t{};
  ASSERT_EQ(db_open(path.c_str(), &t), DB_OK);
  EXPECT_EQ(db_pack(&t), DB_ERR_MEMORY);
  EXPECT_EQ(db_close(&t), DB_OK);
  EXPECT_EQ(read_file_bytes(path), before);
}

TEST_F(Pack, SmallBufferStillPacks) {
  open_with(flags_dropping(9, {1, 5}));
  std::string before = read_file_bytes(path);
  std::vector<unsigned char> one_slot(DATA + 1 + 50);
  ASSERT_EQ(db_pack_buffer(&t, one_slot.data(), static_cast<uint16_t>(one_slot.size())), DB_OK);
  EXPECT_EQ(read_file_bytes(path), packed_file(before));
}

TEST_F(Pack, WriteBeyondTheLastRecord) {
  open_with("  ");
  std::string before = read_file_bytes(path);
  std::string image = record_image(7, DATA);
  EXPECT_EQ(db_write(&t, 3, image.data()), DB_ERR_EOF);
  EXPECT_EQ(t.current_record, 3);
  EXPECT_EQ(db_write(&t, 0, image.data()), DB_ERR_BOF);
  EXPECT_EQ(t.current_record, 0);
  EXPECT_EQ(read_file_bytes(path), before);
  EXPECT_EQ(db_reccount(&t), 2);
}

TEST_F(Pack, WriteReactivatesAndDefersTheHeader) {
  open_with(" *");
  std::string before = read_file_bytes(path);
  std::string image = record_image(7, DATA);
  ASSERT_EQ(db_write(&t, 2, image.data()), DB_OK);
  EXPECT_EQ(t.current_record, 2);
  EXPECT_EQ(t.current_flag, ' ');
  EXPECT_EQ(t.update_dd, 0);
  std::string after = read_file_bytes(path);
  std::string want = before;
  want.replace(HEADER + DATA + 1, DATA + 1, " " + image);
  EXPECT_EQ(after, want);  // header untouched until close
  patch_file(path, 1, "\x50\x01\x01");
  ASSERT_EQ(db_close(&t), DB_OK);
  EXPECT_EQ(read_file_bytes(path).substr(1, 3), today_bytes());
}

TEST_F(Pack, TruncateCounts) {
  open_with("    ");
  std::string before = read_file_bytes(path);
  EXPECT_EQ(db_truncate(&t, 5), DB_ERR_EOF);
  EXPECT_EQ(db_reccount(&t), 4);
  EXPECT_EQ(read_file_bytes(path), before);
  patch_file(path, static_cast<long>(before.size()), "tail");
  ASSERT_EQ(db_truncate(&t, 4), DB_OK);
  EXPECT_EQ(read_file_bytes(path), before);
  ASSERT_EQ(db_truncate(&t, 1), DB_OK);
  EXPECT_EQ(db_reccount(&t), 1);
  std::string after = read_file_bytes(path);
  EXPECT_EQ(after, before.substr(0, HEADER + DATA + 1) + "\x1A");  // header count still 4
  EXPECT_EQ(file_count(after), 4u);
  fault_arm(FAULT_CUT, 1);
  EXPECT_EQ(db_truncate(&t, 0), DB_ERR_GENERAL);
  EXPECT_EQ(db_reccount(&t), 1);
  fault_reset();
  fault_arm(FAULT_SEEK, 1);
  EXPECT_EQ(db_truncate(&t, 0), DB_ERR_IO);
}

}  // namespace

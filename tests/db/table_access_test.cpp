/*
 * Drives a writable table through real files: appends and reads first, then opening and closing,
 * then size limits, injected failures and damaged headers. The fixture tests share a handle t and
 * a path, and open_with takes one flag byte per record, so " * " gives three records with the
 * second one deleted. Results are checked in the handle and, where they can differ, also in the
 * bytes on disk. An injected fault is picked by operation and call number, so a test arms it right
 * before the call it is meant for.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "db/bytes.h"
#include "db/table.h"
#include "db/table_fixture.h"
#include "host/fault.h"
#include "host/file.h"

namespace {

// The data alone, as callers pass it; the flag byte in front makes the record length 21.
constexpr int DATA = 20;

// The bytes as the header stores them, for patching a count: 1000 gives E8 03 00 00. The explicit
// length 4 keeps the zero bytes, which would otherwise end the string early.
std::string le32(uint32_t v) {
  unsigned char b[4];
  le_put32(b, v);
  return std::string(reinterpret_cast<char*>(b), 4);
}

// As le32, for the two length fields: 5000 gives 88 13.
std::string le16(uint16_t v) {
  unsigned char b[2];
  le_put16(b, v);
  return std::string(reinterpret_cast<char*>(b), 2);
}

using TableAccess = OpenTableTest<DATA>;

TEST_F(TableAccess, AppendThenReadBack) {
  open_with("");
  EXPECT_EQ(db_reccount(&t), 0);
  EXPECT_EQ(db_reclen(&t), DATA + 1);
  for (int n = 1; n <= 3; ++n) {
    ASSERT_EQ(db_append(&t, record_image(n, DATA).data()), DB_OK);
    EXPECT_EQ(t.current_record, n);
    // The header on disk follows every append.
    EXPECT_EQ(file_count(read_file_bytes(path)), static_cast<uint32_t>(n));
  }
  std::string b = read_file_bytes(path);
  const size_t h = static_cast<size_t>(t.header_length);
  // One mark for three records: each append writes over the mark of the one before, which leaves 3
  // * 21 + 1 = 64 bytes after the header.
  EXPECT_EQ(b.size(), h + 3 * (DATA + 1) + 1);
  // The caller hands over only the data; the append itself puts the space flag in front.
  EXPECT_EQ(b.substr(h, DATA + 1), " " + record_image(1, DATA));
  EXPECT_EQ(b.back(), '\x1A');
  EXPECT_EQ(b.substr(1, 3), today_bytes());
  std::string buf(DATA, '?');
  // Going downwards, each read has to move back in the file, so one that merely continued from the
  // last position would fail here.
  for (int n = 3; n >= 1; --n) {
    ASSERT_EQ(db_read(&t, n, buf.data()), DB_OK);
    EXPECT_EQ(buf, record_image(n, DATA));
    EXPECT_EQ(t.current_record, n);
    EXPECT_EQ(t.current_flag, ' ');
  }
}

// Below 1 the current record becomes 0; above the count it becomes count + 1, here 4, however
// large the number asked for.
TEST_F(TableAccess, OutOfRangeReadsGiveSpacesAndMoveTheCurrentRecord) {
  open_with("   ");
  struct Case {
    int32_t n;
    int result;
    int32_t current;
  } cases[] = {{0, DB_ERR_BOF, 0}, {-5, DB_ERR_BOF, 0}, {4, DB_ERR_EOF, 4}, {INT32_MAX, DB_ERR_EOF, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // Starts each case from record 2, so a position left over from the case before cannot pass for
    // the expected one.
    ASSERT_EQ(db_read(&t, 2, std::string(DATA, '?').data()), DB_OK);
    std::string buf(DATA, '?');
    EXPECT_EQ(db_read(&t, c.n, buf.data()), c.result);
    // The buffer held question marks, so the spaces prove that a refused read still fills it.
    EXPECT_EQ(buf, std::string(DATA, ' '));
    EXPECT_EQ(t.current_record, c.current);
  }
}

TEST_F(TableAccess, EmptyTableRecordOneIsEof) {
  open_with("");
  std::string buf(DATA, '?');
  EXPECT_EQ(db_read(&t, 1, buf.data()), DB_ERR_EOF);
  EXPECT_EQ(buf, std::string(DATA, ' '));
}

TEST_F(TableAccess, FailedReadKeepsCurrentRecordAndFlag) {
  open_with(" * ");
  std::string buf(DATA, '?');
  ASSERT_EQ(db_read(&t, 2, buf.data()), DB_OK);
  EXPECT_EQ(db_is_deleted(&t), 1);
  // The flag and the data are read by separate calls. Read 1 has already fetched the space flag of
  // record 3 when read 2 fails, so a flag stored too early would sit beside current record 2 and
  // make it look undeleted.
  fault_arm(FAULT_READ, 2, FAULT_SHORT);  // the data of record 3
  EXPECT_EQ(db_read(&t, 3, buf.data()), DB_ERR_IO);
  EXPECT_EQ(buf, std::string(DATA, ' '));
  EXPECT_EQ(t.current_record, 2);
  EXPECT_EQ(t.current_flag, '*');
}

TEST_F(TableAccess, DeletedFlagOnlyForTheAsteriskOfAReadRecord) {
  // The third flag is neither a space nor an asterisk: the record still reads normally and counts
  // as not deleted.
  open_with(" *\x01");
  std::string buf(DATA, '?');
  const struct {
    int32_t n;
    int deleted;
  } cases[] = {{1, 0}, {2, 1}, {3, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.n);
    ASSERT_EQ(db_read(&t, c.n, buf.data()), DB_OK);
    EXPECT_EQ(db_is_deleted(&t), c.deleted);
  }
  ASSERT_EQ(db_read(&t, 2, buf.data()), DB_OK);
  // Record 2 was deleted; moving past the end must drop its flag, or the answer would describe a
  // record that is no longer current.
  EXPECT_EQ(db_read(&t, 9, buf.data()), DB_ERR_EOF);
  EXPECT_EQ(db_is_deleted(&t), 0);
  ASSERT_EQ(db_read(&t, 2, buf.data()), DB_OK);
  ASSERT_EQ(db_close(&t), DB_OK);
  ASSERT_EQ(db_open(path.c_str(), &t), DB_OK);
  // The flag belongs to the last read, so a newly opened table reports nothing deleted although
  // record 2 on disk is.
  EXPECT_EQ(db_is_deleted(&t), 0);
}

TEST_F(TableAccess, DayZeroHeaderIsRewrittenAtClose) {
  ASSERT_EQ(make_table(path, DATA, "  "), DB_OK);
  // The length 3 is needed because the last byte is NUL; without it only two bytes would be
  // patched and the day would stay as it was.
  patch_file(path, 1, std::string("\x50\x01\x00", 3));
  std::string before = read_file_bytes(path);
  ASSERT_EQ(db_open(path.c_str(), &t), DB_OK);
  EXPECT_EQ(t.update_dd, 0);
  ASSERT_EQ(db_close(&t), DB_OK);
  std::string after = read_file_bytes(path);
  std::string want = before;
  // Only the three date bytes may differ; comparing the whole file also catches a rewrite that
  // damages another header field.
  want.replace(1, 3, today_bytes());
  EXPECT_EQ(after, want);
  EXPECT_EQ(file_count(after), 2u);
}

TEST_F(TableAccess, CleanTableIsNotRewrittenAtClose) {
  ASSERT_EQ(make_table(path, DATA, "  "), DB_OK);
  patch_file(path, 1, std::string("\x50\x01\x02", 3));
  std::string before = read_file_bytes(path);
  ASSERT_EQ(db_open(path.c_str(), &t), DB_OK);
  fault_log_writes(true);
  ASSERT_EQ(db_close(&t), DB_OK);
  // Comparing bytes alone would miss a rewrite with identical contents; the write log shows that
  // no write was made at all.
  EXPECT_TRUE(fault_write_log().empty());
  EXPECT_EQ(read_file_bytes(path), before);
}

// A zeroed handle counts as closed. Each call must refuse before it touches the file or the
// buffer, unlike an out-of-range read on an open table, which fills the buffer with spaces.
TEST(TableClosed, AllZeroHandle) {
  fault_reset();
  DbTable t{};
  std::string buf(8, '?');
  EXPECT_EQ(db_close(&t), DB_ERR_OPEN);
  EXPECT_EQ(db_reccount(&t), 0);
  EXPECT_EQ(db_reclen(&t), 0);
  EXPECT_EQ(db_is_deleted(&t), 0);
  EXPECT_EQ(db_is_open(&t), 0);
  EXPECT_EQ(db_flush_header(&t), DB_ERR_OPEN);
  EXPECT_EQ(db_read(&t, 1, buf.data()), DB_ERR_OPEN);
  EXPECT_EQ(db_append(&t, buf.data()), DB_ERR_OPEN);
  EXPECT_EQ(buf, std::string(8, '?'));
  for (FaultOp op : {FAULT_OPEN, FAULT_READ, FAULT_WRITE, FAULT_SEEK, FAULT_CUT, FAULT_CLOSE}) {
    EXPECT_EQ(fault_calls(op), 0) << "operation " << op;
  }
}

TEST_F(TableAccess, CloseTwiceAndAfterClose) {
  open_with(" ");
  ASSERT_EQ(db_close(&t), DB_OK);
  // 0 marks a closed table because an open one holds its descriptor plus one; descriptor 0
  // therefore shows as handle 1.
  EXPECT_EQ(t.handle, 0);
  EXPECT_EQ(t.version, 0);
  EXPECT_EQ(db_is_open(&t), 0);
  EXPECT_EQ(db_close(&t), DB_ERR_OPEN);
  EXPECT_EQ(db_reccount(&t), 0);
}

TEST_F(TableAccess, OpenRefusals) {
  ASSERT_EQ(make_table(path, DATA, " "), DB_OK);
  std::string good = read_file_bytes(path);
  const struct {
    const char* what;
    std::string bytes;
    int result;
  } cases[] = {
      {"version 0", std::string(1, '\0') + good.substr(1), DB_ERR_FORMAT},
      {"version 4", std::string(1, '\x04') + good.substr(1), DB_ERR_FORMAT},
      {"version 0x8B", std::string(1, '\x8B') + good.substr(1), DB_ERR_FORMAT},
      {"header of 31 bytes", good.substr(0, 31), DB_ERR_IO},
      {"empty file", "", DB_ERR_IO},
      {"version 131", std::string(1, '\x83') + good.substr(1), DB_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file_bytes(path, c.bytes);
    DbTable mine{};
    // A marker value: a refused open must leave the caller's struct as it was, so 77 has to
    // survive.
    mine.record_count = 77;
    fault_reset();
    int r = db_open(path.c_str(), &mine);
    EXPECT_EQ(r, c.result);
    if (r != DB_OK) {
      EXPECT_EQ(mine.record_count, 77);
      EXPECT_EQ(mine.handle, 0);
      // The file was closed again: every open was matched by a close.
      EXPECT_EQ(fault_calls(FAULT_CLOSE), fault_calls(FAULT_OPEN));
    } else {
      EXPECT_EQ(mine.version, 131);
      EXPECT_EQ(db_close(&mine), DB_OK);
    }
  }
  // A file that cannot be opened is told apart from one that opens but is too short, which gives
  // DB_ERR_IO above.
  EXPECT_EQ(db_open(dir.file("none.dbf").c_str(), &t), DB_ERR_OPEN);
}

// The two limits of an append, each on its own: at most 2^30 - 1 records, and
// a file of at most 2^31 - 1 bytes with its 1Ah.  The header is 65 bytes (one
// field); a record at p = 65 + length * count ends, with its 1Ah, at
// p + length + 1.  Appends that land write sparse files up to 2 GiB.
TEST(TableAppend, Limits) {
  // Record length 1 isolates the record limit, since with the real length 2 the file limit would
  // strike first. For the third case p = 65 + 2 * 1073741790 = 2147483645, and the end p + 3 is
  // 2^31, one byte too many. With length 89 and count 24129028, p = 2147483557 and the end p + 90
  // is exactly 2^31 - 1.
  const struct {
    const char* what;
    int data;
    uint16_t record_length;  // patched into the header when not 0
    uint32_t count;
    int result;
    int64_t size;  // of the file afterwards
  } cases[] = {
      {"record limit reached", 1, 1, (1u << 30) - 1, DB_ERR_FULL, 66},
      {"last record below the limit", 1, 1, (1u << 30) - 2, DB_OK, 65 + (1 << 30) - 2 + 2},
      {"file one byte too long", 1, 0, 1073741790u, DB_ERR_FULL, 66},
      {"file 89 bytes too long", 88, 0, 24129029u, DB_ERR_FULL, 66},
      {"file of exactly 2^31 - 1 bytes", 88, 0, 24129028u, DB_OK, (int64_t{1} << 31) - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir.file("t.dbf");
    ASSERT_EQ(make_table(path, c.data, ""), DB_OK);
    patch_file(path, 4, le32(c.count));
    if (c.record_length) patch_file(path, 10, le16(c.record_length));
    DbTable t{};
    ASSERT_EQ(db_open(path.c_str(), &t), DB_OK);
    EXPECT_EQ(db_append(&t, record_image(1, c.data).data()), c.result);
    EXPECT_EQ(db_reccount(&t), static_cast<int32_t>(c.count + (c.result == DB_OK ? 1 : 0)));
    EXPECT_EQ(db_close(&t), DB_OK);
    // A refused append leaves the 66 bytes of the empty table, header and mark, even though the
    // header claims a huge count.
    EXPECT_EQ(host_file_size(path.c_str()), c.size);
  }
}

TEST_F(TableAccess, FailedAppendKeepsTheCount) {
  open_with("  ");
  fault_arm(FAULT_WRITE, 1, FAULT_SHORT);  // the flag, the data and the mark, cut short
  EXPECT_EQ(db_append(&t, record_image(3, DATA).data()), DB_ERR_IO);
  // The record was cut short, so it is not counted.
  EXPECT_EQ(db_reccount(&t), 2);
  fault_reset();
  fault_arm(FAULT_WRITE, 2);  // the header rewrite
  EXPECT_EQ(db_append(&t, record_image(3, DATA).data()), DB_ERR_IO);
  // Here the record itself reached the file before the header write failed, so the handle says 3
  // while the header on disk, checked below, still says 2.
  EXPECT_EQ(db_reccount(&t), 3);  // written and counted in the handle
  fault_reset();
  EXPECT_EQ(file_count(read_file_bytes(path)), 2u);
}

TEST_F(TableAccess, FailedFlushAtCloseLeavesTheTableOpen) {
  open_with("  ");
  // The write makes the header due for rewriting, which gives the close something to flush and so
  // something to fail at.
  ASSERT_EQ(db_write(&t, 1, record_image(9, DATA).data()), DB_OK);
  fault_arm(FAULT_WRITE, 1);
  EXPECT_EQ(db_close(&t), DB_ERR_IO);
  // Staying open lets the caller try again; the second close then writes the date.
  EXPECT_EQ(db_is_open(&t), 1);
  fault_reset();
  EXPECT_EQ(db_close(&t), DB_OK);
  EXPECT_EQ(read_file_bytes(path).substr(1, 3), today_bytes());
}

TEST_F(TableAccess, FailedSystemCloseReleasesTheHandle) {
  open_with(" ");
  fault_arm(FAULT_CLOSE, 1);
  // In contrast to a failed flush there is no second try: the error is reported, yet the handle is
  // already closed.
  EXPECT_EQ(db_close(&t), DB_ERR_IO);
  EXPECT_EQ(db_is_open(&t), 0);
}

// Headers that a damaged or foreign file may carry: every call returns a
// result, nothing is written, nothing reads past the given buffer.
TEST(TableHostile, HeadersTakenAsTheyStand) {
  // Lengths are taken as signed, so 0xFFFF is negative and reported as 0. Record length 1 has no
  // data to read, but an append gets as far as the write. A count of 1000 puts the next record
  // near byte 21065, within the limit, while 1000000000 exceeds it. 0xFFFFFFF0 is -16 as a signed
  // number, so even record 1 lies past the end.
  const struct {
    const char* what;
    long offset;
    std::string bytes;
    int read1;
    int append;
    int reclen;
  } cases[] = {
      {"record length 0", 10, le16(0), DB_ERR_FORMAT, DB_ERR_FORMAT, 0},
      {"record length 1", 10, le16(1), DB_ERR_FORMAT, DB_ERR_IO, 1},
      {"record length negative", 10, le16(0xFFFF), DB_ERR_FORMAT, DB_ERR_FORMAT, 0},
      {"record length 5000", 10, le16(5000), DB_ERR_IO, DB_ERR_IO, 5000},
      {"header length past the end", 8, le16(30000), DB_ERR_IO, DB_ERR_IO, DATA + 1},
      {"header length negative", 8, le16(0xFFF0), DB_ERR_IO, DB_ERR_IO, DATA + 1},
      {"count far beyond the file", 4, le32(1000000000u), DB_OK, DB_ERR_FULL, DATA + 1},
      {"count beyond the file", 4, le32(1000u), DB_OK, DB_ERR_IO, DATA + 1},
      {"count above 2^31", 4, le32(0xFFFFFFF0u), DB_ERR_EOF, DB_ERR_FULL, DATA + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fault_reset();
    TempDir dir;
    std::string path = dir.file("h.dbf");
    ASSERT_EQ(make_table(path, DATA, "  "), DB_OK);
    patch_file(path, c.offset, c.bytes);
    std::string before = read_file_bytes(path);
    DbTable t{};
    ASSERT_EQ(db_open(path.c_str(), &t), DB_OK);
    EXPECT_EQ(db_reclen(&t), c.reclen);
    std::string buf(6000, '?');
    EXPECT_EQ(db_read(&t, 1, buf.data()), c.read1);
    if (t.record_count > 500) {
      // Record 500 is within the claimed count but would start at byte 10544 of a 108-byte file,
      // so the result is DB_ERR_IO and not DB_ERR_EOF.
      EXPECT_EQ(db_read(&t, 500, buf.data()), DB_ERR_IO);
    }
    // Appends only fail where nothing has been written: make every write fail
    // so that a landing append cannot change the file either.
    fault_arm(FAULT_WRITE, 1, FAULT_ERROR, true);
    EXPECT_EQ(db_append(&t, buf.data()), c.append);
    fault_reset();
    // The longest record here has 4999 data bytes, so nothing from byte 5100 on may change.
    EXPECT_EQ(buf.substr(5100), std::string(900, '?'));
    EXPECT_EQ(db_close(&t), DB_OK);
    EXPECT_EQ(read_file_bytes(path), before);
  }
}

TEST(TableDescriptorZero, HandleOnDescriptorZeroIsOpen) {
  TempDir dir;
  std::string path = dir.file("z.dbf");
  ASSERT_EQ(make_table(path, DATA, "  "), DB_OK);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit code, each number naming the check that failed, since a
  // failed expectation there would not reach the parent. _exit ends it without running
  // destructors, so the parent's directory object is not torn down twice.
  if (child == 0) {
    // In the child only: free descriptor 0 so the table lands on it.
    close(0);
    // The system hands out the lowest free descriptor, which is now 0.
    DbTable t{};
    std::string buf(DATA, '?');
    int code = 0;
    if (db_open(path.c_str(), &t) != DB_OK)
      code = 2;
    else if (t.handle != 1 || db_fd(&t) != 0)
      code = 3;
    else if (db_is_open(&t) != 1 || db_reccount(&t) != 2)
      code = 4;
    else if (db_read(&t, 2, buf.data()) != DB_OK || buf != record_image(2, DATA))
      code = 5;
    else if (db_close(&t) != DB_OK)
      code = 6;
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code to compare, so this comes first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

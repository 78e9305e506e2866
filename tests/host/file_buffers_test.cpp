// The file layer's kept positions, read-ahead buffers and gathered runs: what
// a caller reads is always what the file holds, and the fault seam sees the
// same calls as without them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/fault.h"
#include "host/file.h"
#include "support/temp_dir.h"

namespace {

std::string pattern(size_t n, char base) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(base + i % 23);
  return s;
}

std::string read_at(int fd, int64_t at, long n) {
  std::string got(static_cast<size_t>(n), '?');
  EXPECT_EQ(host_file_seek(fd, at, SEEK_SET), at);
  long r = host_file_read(fd, got.data(), n);
  got.resize(r < 0 ? 0 : static_cast<size_t>(r));
  return got;
}

TEST(FileBuffers, ReadsSeeEveryWriteAndCutMadeThroughTheLayer) {
  TempDir dir;
  const std::string path = dir.file("f");
  const std::string start = pattern(200000, 'a');
  write_file_bytes(path, start);
  fault_reset();
  int fd = host_file_open_rw(path.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_at(fd, 100, 50), start.substr(100, 50));  // fills a buffer from 100 on
  ASSERT_EQ(host_file_seek(fd, 120, SEEK_SET), 120);
  ASSERT_EQ(host_file_write(fd, "XYZ", 3), 3);
  EXPECT_EQ(read_at(fd, 110, 20), start.substr(110, 10) + "XYZ" + start.substr(123, 7));
  // A write that only partly overlaps the buffered bytes.
  ASSERT_EQ(host_file_seek(fd, 98, SEEK_SET), 98);
  ASSERT_EQ(host_file_write(fd, "12345", 5), 5);
  EXPECT_EQ(read_at(fd, 96, 10), start.substr(96, 2) + "12345" + start.substr(103, 3));
  // Runs gathered into one write.
  const std::string runs = "AAAABBBBCCCC";
  ASSERT_EQ(host_file_write_runs(fd, runs.data(), 4, 3, 140, '*'), 12);
  EXPECT_EQ(read_at(fd, 138, 16), start.substr(138, 2) + runs + start.substr(152, 2));
  // A cut: nothing after it can be read any more.
  ASSERT_EQ(host_file_seek(fd, 150, SEEK_SET), 150);
  ASSERT_EQ(host_file_cut(fd), 0);
  EXPECT_EQ(read_at(fd, 145, 20), runs.substr(5, 5));
  EXPECT_EQ(host_file_close(fd), 0);
  std::string want = start.substr(0, 150);
  want.replace(98, 5, "12345").replace(120, 3, "XYZ").replace(140, 10, runs.substr(0, 10));
  EXPECT_EQ(read_file_bytes(path), want);
}

TEST(FileBuffers, PositionFollowsReadsWritesAndSeeks) {
  TempDir dir;
  const std::string path = dir.file("p");
  write_file_bytes(path, "0123456789");
  int fd = host_file_open_rw(path.c_str());
  ASSERT_GE(fd, 0);
  char buf[4] = {};
  ASSERT_EQ(host_file_read(fd, buf, 3), 3);  // a new descriptor starts at 0
  EXPECT_EQ(std::string(buf, 3), "012");
  EXPECT_EQ(host_file_seek(fd, 2, SEEK_CUR), 5);
  ASSERT_EQ(host_file_write(fd, "ab", 2), 2);
  ASSERT_EQ(host_file_read(fd, buf, 4), 3);  // short only at the end of the file
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(host_file_seek(fd, 0, SEEK_END), 10);
  EXPECT_EQ(host_file_seek(fd, -1, SEEK_SET), -1);
  EXPECT_EQ(host_file_seek(fd, -11, SEEK_CUR), -1);
  ASSERT_EQ(host_file_write(fd, "!", 1), 1);  // a failed seek moved nothing
  EXPECT_EQ(host_file_close(fd), 0);
  EXPECT_EQ(read_file_bytes(path), "01234ab789!");
}

TEST(FileBuffers, AReusedDescriptorNeverServesTheOldFilesBytes) {
  TempDir dir;
  write_file_bytes(dir.file("one"), std::string(1000, '1'));
  write_file_bytes(dir.file("two"), std::string(1000, '2'));
  int fd = host_file_open_rw(dir.file("one").c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_at(fd, 0, 10), std::string(10, '1'));
  EXPECT_EQ(host_file_close(fd), 0);
  int again = host_file_open_rw(dir.file("two").c_str());
  ASSERT_EQ(again, fd) << "the system gives the lowest free descriptor";
  EXPECT_EQ(read_at(again, 0, 10), std::string(10, '2'));
  EXPECT_EQ(host_file_close(again), 0);
}

TEST(FileBuffers, ManyFilesReadInTurnStayApart) {
  TempDir dir;
  std::vector<int> fds;
  for (int i = 0; i < 7; ++i) {
    std::string p = dir.file("m" + std::to_string(i));
    write_file_bytes(p, pattern(3000, static_cast<char>('A' + i)));
    fds.push_back(host_file_open_rw(p.c_str()));
    ASSERT_GE(fds.back(), 0);
  }
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(read_at(fds[static_cast<size_t>(i)], 100 * round, 40),
                pattern(3000, static_cast<char>('A' + i)).substr(100 * static_cast<size_t>(round), 40));
    }
  }
  for (int fd : fds) EXPECT_EQ(host_file_close(fd), 0);
}

// A read served from memory still counts, and can still be made to fail.
TEST(FileBuffers, BufferedReadsCountAndFailAtTheSeam) {
  TempDir dir;
  const std::string path = dir.file("r");
  write_file_bytes(path, pattern(4000, 'a'));
  int fd = host_file_open_rw(path.c_str());
  ASSERT_GE(fd, 0);
  fault_reset();
  char buf[100];
  ASSERT_EQ(host_file_read(fd, buf, 100), 100);
  ASSERT_EQ(host_file_read(fd, buf, 100), 100);  // from the buffer
  EXPECT_EQ(fault_calls(FAULT_READ), 2);
  fault_arm(FAULT_READ, 1);
  EXPECT_EQ(host_file_read(fd, buf, 100), -1);
  fault_arm(FAULT_READ, 1, FAULT_SHORT);
  EXPECT_EQ(host_file_read(fd, buf, 100), 50);
  EXPECT_EQ(std::string(buf, 50), pattern(4000, 'a').substr(200, 50)) << "a failed read moves nothing";
  fault_reset();
  EXPECT_EQ(host_file_close(fd), 0);
}

// Gathered runs are one write at the seam: failed, they write nothing; cut
// short, the first half of their bytes, the run there part written.  The
// write log has an entry per run that reached the file, and the position is
// after the last byte written.
TEST(FileBuffers, GatheredRunsAreOneWriteAtTheSeam) {
  TempDir dir;
  const std::string path = dir.file("g");
  const std::string before(100, '.');
  const std::string runs = "aaaaaaaabbbbbbbbcccccccc";  // three runs of 8
  const struct {
    FaultOp op;
    int nth;
    FaultKind kind;
    long written;
    std::string file;
    size_t logged;
  } cases[] = {
      {FAULT_WRITE, 1, FAULT_ERROR, 0, before, 0},
      {FAULT_WRITE, 1, FAULT_SHORT, 12, std::string(10, '.') + runs.substr(0, 12) + std::string(78, '.'), 2},
      {FAULT_OP_COUNT, 0, FAULT_ERROR, 24, std::string(10, '.') + runs + std::string(66, '.'), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op << " call " << c.nth << (c.kind == FAULT_SHORT ? " short" : ""));
    write_file_bytes(path, before);
    int fd = host_file_open_rw(path.c_str());
    ASSERT_GE(fd, 0);
    fault_reset();
    fault_log_writes(true);
    if (c.op != FAULT_OP_COUNT) fault_arm(c.op, c.nth, c.kind);
    EXPECT_EQ(host_file_write_runs(fd, runs.data(), 8, 3, 10, '*'), c.written);
    ASSERT_EQ(fault_write_log().size(), c.logged);
    for (size_t i = 0; i < c.logged; ++i) {
      EXPECT_EQ(fault_write_log()[i].offset, 10 + 8 * static_cast<int64_t>(i));
      EXPECT_EQ(fault_write_log()[i].length, i * 8 + 8 <= static_cast<size_t>(c.written) ? 8 : c.written % 8);
    }
    ASSERT_EQ(host_file_write(fd, "#", 1), 1);
    fault_reset();
    EXPECT_EQ(host_file_close(fd), 0);
    std::string want = c.file;
    want[10 + static_cast<size_t>(c.written)] = '#';
    EXPECT_EQ(read_file_bytes(path), want);
  }
  // A clean run counts one write and no seek.
  write_file_bytes(path, before);
  int fd = host_file_open_rw(path.c_str());
  fault_reset();
  EXPECT_EQ(host_file_write_runs(fd, runs.data(), 8, 3, 10, '*'), 24);
  EXPECT_EQ(fault_calls(FAULT_SEEK), 0);
  EXPECT_EQ(fault_calls(FAULT_WRITE), 1);
  EXPECT_EQ(host_file_close(fd), 0);
}

// A cut leaves the file ending exactly at the position, whether the layer
// knows the size from its own writes, cuts and end seeks or not, and a cut
// that needs no system call still passes the fault seam.
TEST(FileBuffers, CutsEndTheFileAtThePositionWhateverTheLayerKnows) {
  TempDir dir;
  const std::string path = dir.file("CUT.BIN");
  const std::string bytes = pattern(400, 'a');
  int fd = host_file_create(path.c_str());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(host_file_write(fd, bytes.data(), 300), 300);
  ASSERT_EQ(host_file_seek(fd, 100, SEEK_SET), 100);
  ASSERT_EQ(host_file_cut(fd), 0);
  EXPECT_EQ(host_file_size(path.c_str()), 100);
  // Written inside, cut where it ends already.
  ASSERT_EQ(host_file_seek(fd, 0, SEEK_SET), 0);
  ASSERT_EQ(host_file_write(fd, "0123456789", 10), 10);
  ASSERT_EQ(host_file_seek(fd, 100, SEEK_SET), 100);
  ASSERT_EQ(host_file_cut(fd), 0);
  EXPECT_EQ(host_file_size(path.c_str()), 100);
  // Runs past the end, then a cut where the file ended before them.
  ASSERT_EQ(host_file_write_runs(fd, bytes.data(), 100, 3, 100, '*'), 300);
  EXPECT_EQ(host_file_size(path.c_str()), 400);
  ASSERT_EQ(host_file_seek(fd, 100, SEEK_SET), 100);
  ASSERT_EQ(host_file_cut(fd), 0);
  EXPECT_EQ(host_file_size(path.c_str()), 100);
  ASSERT_EQ(host_file_close(fd), 0);

  // Opened again the size is unknown until an end seek.
  write_file_bytes(path, bytes);
  fd = host_file_open_rw(path.c_str());
  ASSERT_EQ(host_file_seek(fd, 50, SEEK_SET), 50);
  ASSERT_EQ(host_file_cut(fd), 0);
  EXPECT_EQ(read_file_bytes(path), bytes.substr(0, 50));
  write_file_bytes(path, bytes);  // grown behind the layer's back: it learns that only by seeking
  ASSERT_EQ(host_file_seek(fd, 0, SEEK_END), 400);
  ASSERT_EQ(host_file_write(fd, "xy", 2), 2);
  ASSERT_EQ(host_file_seek(fd, 401, SEEK_SET), 401);
  ASSERT_EQ(host_file_cut(fd), 0);
  EXPECT_EQ(read_file_bytes(path), bytes + "x");
  ASSERT_EQ(host_file_seek(fd, 401, SEEK_SET), 401);
  fault_reset();
  fault_arm(FAULT_CUT, 1);
  EXPECT_EQ(host_file_cut(fd), -1) << "a cut where the file ends fails at the seam like any other";
  fault_reset();
  EXPECT_EQ(host_file_close(fd), 0);
}

// Every descriptor the layer opens is kept, whatever its number: one beyond
// the first thousand reads, writes, seeks and cuts as any other.  A
// descriptor the layer did not open is refused.
TEST(FileBuffers, EveryDescriptorOpenedHereIsKeptAndNoOtherIsServed) {
  TempDir dir;
  const std::string path = dir.file("f");
  write_file_bytes(path, pattern(5000, 'a'));
  std::vector<int> fillers;
  for (int i = 0; i < 1100; ++i) {
    int f = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(f, 0) << "the test needs 1,100 descriptors";
    fillers.push_back(f);
  }
  fault_reset();
  int fd = host_file_open_rw(path.c_str());
  ASSERT_GT(fd, 1100);
  EXPECT_EQ(read_at(fd, 4000, 5), pattern(5000, 'a').substr(4000, 5));
  ASSERT_EQ(host_file_seek(fd, 10, SEEK_SET), 10);
  ASSERT_EQ(host_file_write(fd, "XY", 2), 2);
  EXPECT_EQ(host_file_write_runs(fd, "abcdef", 3, 2, 20, '*'), 6);
  ASSERT_EQ(host_file_seek(fd, 26, SEEK_SET), 26);
  ASSERT_EQ(host_file_cut(fd), 0);
  EXPECT_EQ(read_at(fd, 8, 18), pattern(5000, 'a').substr(8, 2) + "XY" + pattern(5000, 'a').substr(12, 8) + "abcdef");
  EXPECT_EQ(host_file_close(fd), 0);
  for (int f : fillers) ::close(f);

  int raw = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  char c = 0;
  const HostPiece piece{"z", 1};
  const struct {
    const char* what;
    std::function<long()> call;
  } calls[] = {
      {"read", [&] { return host_file_read(raw, &c, 1); }},
      {"positioned read", [&] { return host_file_pread(raw, &c, 1, 0); }},
      {"write", [&] { return host_file_write(raw, "z", 1); }},
      {"joined write", [&] { return host_file_write_joined(raw, &piece, 1); }},
      {"write of runs", [&] { return host_file_write_runs(raw, "zz", 1, 2, 0, '*'); }},
      {"seek", [&] { return static_cast<long>(host_file_seek(raw, 0, SEEK_SET)); }},
      {"cut", [&] { return static_cast<long>(host_file_cut(raw)); }},
  };
  for (const auto& call : calls) {
    errno = 0;
    EXPECT_EQ(call.call(), -1) << call.what;
    EXPECT_EQ(errno, EBADF) << call.what;
  }
  ::close(raw);
  EXPECT_EQ(read_file_bytes(path).size(), 26u) << "nothing reached the file";
}

// A call whose counts make no sense fails with EINVAL before it reaches the
// file or the seam, also on a descriptor of the layer.
TEST(FileBuffers, ACallWithCountsOutOfRangeFailsWithEinval) {
  TempDir dir;
  const std::string path = dir.file("f");
  write_file_bytes(path, "abcdef");
  fault_reset();
  const int fd = host_file_open_rw(path.c_str());
  ASSERT_GE(fd, 0);
  char buf[8] = {};
  const HostPiece pieces[HOST_MAX_PIECES + 1] = {};
  const HostPiece negative[2] = {{"z", 1}, {"z", -1}};
  const struct {
    const char* what;
    std::function<long()> call;
  } calls[] = {
      {"read of a negative count", [&] { return host_file_read(fd, buf, -1); }},
      {"positioned read of a negative count", [&] { return host_file_pread(fd, buf, -1, 0); }},
      {"positioned read before the start", [&] { return host_file_pread(fd, buf, 1, -1); }},
      {"joined write of a negative count of pieces", [&] { return host_file_write_joined(fd, pieces, -1); }},
      {"joined write of too many pieces", [&] { return host_file_write_joined(fd, pieces, HOST_MAX_PIECES + 1); }},
      {"joined write of a negative piece", [&] { return host_file_write_joined(fd, negative, 2); }},
      {"write of a negative count", [&] { return host_file_write(fd, "z", -1); }},
      {"write of runs of a negative length", [&] { return host_file_write_runs(fd, "zz", -1, 2, 0, '*'); }},
      {"write of runs before the start", [&] { return host_file_write_runs(fd, "zz", 1, 2, -1, '*'); }},
  };
  for (const auto& call : calls) {
    errno = 0;
    EXPECT_EQ(call.call(), -1) << call.what;
    EXPECT_EQ(errno, EINVAL) << call.what;
  }
  EXPECT_EQ(fault_calls(FAULT_READ) + fault_calls(FAULT_WRITE), 0) << "a refused call counted at the seam";
  EXPECT_EQ(host_file_close(fd), 0);
  EXPECT_EQ(read_file_bytes(path), "abcdef");
}

// Joined pieces are one write at the seam: a fault leaves nothing or half of
// the whole, never one piece without the next.
TEST(FileBuffers, JoinedPiecesAreOneWriteAtTheSeam) {
  TempDir dir;
  const std::string path = dir.file("f");
  const struct {
    const char* what;
    bool armed;
    FaultKind kind;
    long result;
    std::string file;
  } cases[] = {
      {"no fault", false, FAULT_ERROR, 10, "*abcdefghi......"},
      {"an error", true, FAULT_ERROR, -1, "................"},
      {"a short write", true, FAULT_SHORT, 5, "*abcd..........."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file_bytes(path, std::string(16, '.'));
    fault_reset();
    int fd = host_file_open_rw(path.c_str());
    ASSERT_GE(fd, 0);
    if (c.armed) fault_arm(FAULT_WRITE, 1, c.kind);
    const HostPiece pieces[] = {{"*", 1}, {"abcdefghi", 9}};
    EXPECT_EQ(host_file_write_joined(fd, pieces, 2), c.result);
    EXPECT_EQ(fault_calls(FAULT_WRITE), 1);
    fault_reset();
    EXPECT_EQ(read_at(fd, 0, 16), c.file) << "what a read through the layer sees";
    EXPECT_EQ(host_file_close(fd), 0);
    EXPECT_EQ(read_file_bytes(path), c.file);
  }
}

}  // namespace

// The host layer's one transfer loop: signals that interrupt a transfer,
// transfers that move only part of the bytes, the end of the input and
// errors, for reads and writes, positioned or not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/io_full.h"
#include "support/temp_dir.h"

namespace {

volatile sig_atomic_t g_ticks = 0;
void tick(int) { g_ticks = g_ticks + 1; }

// A SIGALRM every two milliseconds whose handler is installed without
// SA_RESTART, so that a blocking read or write is interrupted (EINTR, or a
// partial count) again and again while it waits.
struct Interrupter {
  struct sigaction old_action {};
  Interrupter() {
    struct sigaction sa {};
    sa.sa_handler = tick;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGALRM, &sa, &old_action);
    struct itimerval every = {{0, 2000}, {0, 2000}};
    setitimer(ITIMER_REAL, &every, nullptr);
  }
  ~Interrupter() {
    struct itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old_action, nullptr);
  }
};

std::string pattern(size_t n) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

// A child that writes the pieces into fd one after the other, 20 ms apart,
// then closes it.
pid_t slow_writer(int fd, const std::vector<std::string>& pieces) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& p : pieces) {
      usleep(20000);
      if (write(fd, p.data(), p.size()) != static_cast<ssize_t>(p.size())) _exit(1);
    }
    _exit(0);
  }
  return pid;
}

TEST(IoFull, AReadGoesOnAcrossSignalsAndPiecesUntilEveryByteOrTheEnd) {
  const struct {
    const char* what;
    std::vector<std::string> pieces;
    long sizes[3];  // of the three buffers read into
    long done;
  } cases[] = {
      {"pieces that split the buffers", {"abc", "defgh", "ij"}, {4, 0, 6}, 10},
      {"the input ends first", {"abc", "de"}, {4, 3, 3}, 5},
      {"one piece per buffer", {"abcd", "e", "fghij"}, {4, 1, 5}, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t child = slow_writer(p[1], c.pieces);
    close(p[1]);
    char buf[10] = {};
    struct iovec iov[3];
    long at = 0;
    for (int i = 0; i < 3; ++i) {
      iov[i] = {buf + at, static_cast<size_t>(c.sizes[i])};
      at += c.sizes[i];
    }
    HostIoResult r;
    {
      Interrupter interrupting;
      r = host_io_full(HOST_IO_READ, p[0], iov, 3, 0);
    }
    close(p[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.done, c.done);
    std::string all;
    for (const std::string& piece : c.pieces) all += piece;
    EXPECT_EQ(std::string(buf, static_cast<size_t>(r.done)), all.substr(0, static_cast<size_t>(c.done)));
  }
}

TEST(IoFull, AWriteLargerThanThePipeArrivesWholeAcrossSignals) {
  const std::string data = pattern(1 << 20);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  int back[2];
  ASSERT_EQ(pipe(back), 0);
  pid_t child = fork();
  if (child == 0) {
    // Read slowly, in small gulps, and send back what arrived.
    close(p[1]);
    close(back[0]);
    std::string got;
    char chunk[7000];
    for (ssize_t n; (n = read(p[0], chunk, sizeof chunk)) != 0;) {
      if (n < 0) _exit(1);
      got.append(chunk, static_cast<size_t>(n));
      if (got.size() % 70000 < 7000) usleep(1000);
    }
    size_t sent = 0;
    while (sent < got.size()) {
      ssize_t w = write(back[1], got.data() + sent, got.size() - sent);
      if (w <= 0) _exit(1);
      sent += static_cast<size_t>(w);
    }
    _exit(0);
  }
  close(p[0]);
  close(back[1]);
  HostIoResult r;
  {
    Interrupter interrupting;
    r = host_io_buffer(HOST_IO_WRITE, p[1], const_cast<char*>(data.data()), static_cast<long>(data.size()), 0);
  }
  close(p[1]);
  std::string echoed(data.size() + 1, '\0');
  HostIoResult e = host_io_buffer(HOST_IO_READ, back[0], echoed.data(), static_cast<long>(echoed.size()), 0);
  close(back[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.done, static_cast<long>(data.size()));
  ASSERT_FALSE(e.failed);
  EXPECT_TRUE(echoed.substr(0, static_cast<size_t>(e.done)) == data) << "every byte arrived, in order";
  EXPECT_GT(g_ticks, 0) << "the signals did come";
}

TEST(IoFull, PositionedTransfersUseTheOffsetAndLeaveThePosition) {
  TempDir dir;
  const std::string path = dir.file("f");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "0123456789", 10), 10);
  char a[] = "AB", b[] = "CDE";
  struct iovec out[] = {{a, 2}, {b, 3}};
  HostIoResult w = host_io_full(HOST_IO_PWRITE, fd, out, 2, 3);
  EXPECT_FALSE(w.failed);
  EXPECT_EQ(w.done, 5);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 10) << "the position is untouched";
  char x[4] = {}, y[20] = {};
  struct iovec in[] = {{x, 4}, {y, 20}};
  HostIoResult r = host_io_full(HOST_IO_PREAD, fd, in, 2, 1);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.done, 9) << "up to the end of the file";
  EXPECT_EQ(std::string(x, 4) + std::string(y, 5), "12ABCDE89");
  close(fd);
}

TEST(IoFull, AnErrorStopsTheTransferAndSaysSo) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  char byte = 'x';
  HostIoResult w = host_io_buffer(HOST_IO_WRITE, p[1], &byte, 1, 0);
  int write_errno = errno;
  sigaction(SIGPIPE, &old, nullptr);
  close(p[1]);
  EXPECT_TRUE(w.failed);
  EXPECT_EQ(w.done, 0);
  EXPECT_EQ(write_errno, EPIPE);

  HostIoResult r = host_io_buffer(HOST_IO_READ, -1, &byte, 1, 0);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(errno, EBADF);
  HostIoResult none = host_io_buffer(HOST_IO_READ, -1, &byte, 0, 0);
  EXPECT_FALSE(none.failed) << "nothing to move makes no call";
  EXPECT_EQ(none.done, 0);
}

}  // namespace

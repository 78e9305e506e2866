// The cost of one key of a burst (a paste) at Pelmaint's menu, through the
// real terminal layer: a child process takes a pseudo-terminal of 80 x 25 and
// runs the menu; the parent writes KEYS letters (which the menu ignores) and
// then Esc into the terminal at once, and times until the menu has returned
// and the child has ended.  Prints the seconds, the microseconds per key and
// the bytes the child drew, and, for comparison, the cost of one render check
// of an unchanged screen (what a draw after every key would add).
// Usage: bench_key_burst [keys]   (default 1,000,000)

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/measure.h"
#include "console/keys.h"
#include "console/screen.h"
#include "maint/frame.h"
#include "term/term_render.h"
#include "term/terminal.h"

namespace {

// The child: the menu on the terminal; reports the bytes it drew.
[[noreturn]] void run_menu(int report) {
  std::string why;
  if (term_open("Pelmaint", &why) != 0) _exit(3);
  scr_clear();
  int choice = maint_menu();
  uint64_t drawn = term_bytes_written();
  term_close();
  if (write(report, &drawn, sizeof drawn) != static_cast<ssize_t>(sizeof drawn)) _exit(4);
  _exit(choice == 0 ? 0 : 5);
}

// Write all of bytes to fd, reading (and dropping) what the child draws
// meanwhile so that it never waits on its output.
void write_all_draining(int fd, const std::string& bytes) {
  size_t done = 0;
  char sink[65536];
  while (done < bytes.size()) {
    struct pollfd p = {fd, POLLIN | POLLOUT, 0};
    if (poll(&p, 1, -1) < 0) continue;
    if (p.revents & POLLIN) {
      if (read(fd, sink, sizeof sink) < 0) return;
    }
    if (p.revents & POLLOUT) {
      ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
      if (w > 0) done += static_cast<size_t>(w);
    }
  }
}

double render_check_seconds(int rounds) {
  TermScreen screen{};
  for (int i = 0; i < TERM_CELLS; ++i) {
    screen.chars[i] = 'a' + i % 26;
    screen.attrs[i] = 0xE1;
  }
  TermCursor cursor{0, 0, 0, 0, 0, 15, 15};
  TermShown shown{};
  std::string out;
  term_render(screen, cursor, &shown, &out);
  double start = bench_seconds();
  for (int i = 0; i < rounds; ++i) {
    out.clear();
    term_render(screen, cursor, &shown, &out);
  }
  return (bench_seconds() - start) / rounds;
}

}  // namespace

int main(int argc, char** argv) {
  long keys = argc > 1 ? std::atol(argv[1]) : 1000000;
  int report[2];
  if (pipe(report) != 0) return 1;
  int master = -1;
  struct winsize ws = {25, 80, 0, 0};
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return 1;
  if (pid == 0) {
    close(report[0]);
    run_menu(report[1]);
  }
  close(report[1]);
  // Wait until the menu is drawn (its first output).
  char first[4096];
  if (read(master, first, sizeof first) <= 0) return 1;

  std::string burst(static_cast<size_t>(keys), 'a');
  burst += '\x1b';
  double start = bench_seconds();
  write_all_draining(master, burst);
  char sink[65536];
  while (read(master, sink, sizeof sink) > 0) {
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = bench_seconds() - start;
  uint64_t drawn = 0;
  if (read(report[0], &drawn, sizeof drawn) != static_cast<ssize_t>(sizeof drawn)) drawn = 0;
  bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::printf("key_burst: %ld keys and Esc at the menu, %.3f s, %.3f us per key, %llu bytes drawn%s\n", keys, seconds,
              seconds * 1e6 / static_cast<double>(keys), static_cast<unsigned long long>(drawn),
              ok ? "" : " (the menu did not end by Esc)");
  std::printf("render check of an unchanged screen: %.3f us\n", render_check_seconds(20000) * 1e6);
  return ok ? 0 : 1;
}

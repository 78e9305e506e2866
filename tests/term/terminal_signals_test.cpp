// The fatal signals in a child process that has taken the terminal (a
// pseudo-terminal stands for the user's): each gives the terminal back before
// it ends the process, also a held one at its release.
#include "term/terminal.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/signals.h"
#include "support/child_process.h"

namespace {

// Bytes the child reports through its pipe.
constexpr char READY = 'R';  // set up; the signal may come
constexpr char HELD = 'H';   // the signal is held

// Messages from the parent.
constexpr char GO = 'G';

// The terminal as the child left it: modes of the pseudo-terminal, and
// whether its output ends with the alternate screen left.
struct TerminalAfter {
  bool canonical_echo;
  bool left_alternate;
};

TerminalAfter terminal_after(const Child& c, const std::string& shown) {
  struct termios t {};
  tcgetattr(c.master, &t);
  const std::string enter = "\x1b[?1049h", leave = "\x1b[?1049l";
  size_t in = shown.rfind(enter), out = shown.rfind(leave);
  return {(t.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO),
          out != std::string::npos && (in == std::string::npos || out > in)};
}

// The full screen taken, termination held; released at the parent's word
// once the signal is held.
void terminal_hold(int in, int out) {
  std::string why;
  if (term_open("the test", &why) != 0) _exit(3);
  host_hold_termination();
  child_put(out, READY);
  for (int i = 0; i < 2000 && host_termination_pending() == 0; ++i) {
    struct timespec t = {0, 5 * 1000 * 1000};
    nanosleep(&t, nullptr);
  }
  child_put(out, HELD);
  if (child_get(in) != GO) return;
  host_release_termination();
}

TEST(SignalHold, ReleaseGivesTheTerminalBackBeforeTheProcessEnds) {
  Child c = child_start(true, terminal_hold);
  ASSERT_GT(c.pid, 0);
  ASSERT_EQ(child_get(c.from), READY);
  kill(c.pid, SIGTERM);
  ASSERT_EQ(child_get(c.from), HELD);
  child_put(c.to, GO);
  std::string shown;
  int status = child_finish(&c, &shown);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << child_describe_status(status);
  TerminalAfter after = terminal_after(c, shown);
  EXPECT_TRUE(after.canonical_echo);
  EXPECT_TRUE(after.left_alternate);
  close(c.master);
}

// The full screen taken (with the given signal ignored first, or the write
// signals ignored as Pelmaint does); waits for the parent's word, then gives
// the terminal back and ends with status 0.
int g_ignore_first = 0;
void terminal_wait(int in, int out) {
  if (g_ignore_first) signal(g_ignore_first, SIG_IGN);
  host_ignore_write_signals();
  std::string why;
  if (term_open("the test", &why) != 0) _exit(3);
  child_put(out, READY);
  child_get(in);
  term_close();
}

TEST(FatalSignals, EverySignalThatEndsTheProgramGivesTheTerminalBackFirst) {
  struct Case {
    int sig;
    int ignored_first;  // ignored by the starter: stays ignored
    bool ends;          // false: ignored, the program goes on
  };
  const std::vector<Case> cases = {
      {SIGTERM, 0, true},  {SIGHUP, 0, true},         {SIGQUIT, 0, true},      {SIGUSR1, 0, true},  {SIGUSR2, 0, true},
      {SIGALRM, 0, true},  {SIGVTALRM, 0, true},      {SIGPROF, 0, true},      {SIGXCPU, 0, true},  {SIGABRT, 0, true},
      {SIGSEGV, 0, true},  {SIGIO, 0, true},          {SIGRTMIN, 0, true},     {SIGRTMAX, 0, true}, {SIGPIPE, 0, false},
      {SIGXFSZ, 0, false}, {SIGUSR1, SIGUSR1, false}, {SIGHUP, SIGHUP, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(strsignal(k.sig)) + (k.ignored_first ? " (ignored by the starter)" : ""));
    g_ignore_first = k.ignored_first;
    Child c = child_start(true, terminal_wait);
    ASSERT_GT(c.pid, 0);
    ASSERT_EQ(child_get(c.from), READY);
    kill(c.pid, k.sig);
    if (!k.ends) child_put(c.to, GO);
    std::string shown;
    int status = child_finish(&c, &shown);
    if (k.ends) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == k.sig) << child_describe_status(status);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << child_describe_status(status);
    }
    TerminalAfter after = terminal_after(c, shown);
    EXPECT_TRUE(after.canonical_echo) << "the terminal was left in raw mode";
    EXPECT_TRUE(after.left_alternate) << "the alternate screen was not left";
    close(c.master);
  }
}

}  // namespace

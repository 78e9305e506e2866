// Signals in a child process: termination held while a job writes and acted
// on at the release, and the fatal signals that give the terminal back (a
// pseudo-terminal stands for the user's terminal) before they end the process.
#include "host/signals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/terminal.h"
#include "support/child_process.h"

namespace {

// Bytes the child reports through its pipe.
constexpr char READY = 'R';    // set up; the signal may come
constexpr char ALIVE = 'A';    // followed by one byte: the pending signal
constexpr char SURVIVED = 'S'; // went on after the release

// Messages from the parent.
constexpr char GO = 'G';

// Wait (at most 10 s) until a held signal has been recorded.
int wait_pending() {
  for (int i = 0; i < 2000 && host_termination_pending() == 0; ++i) {
    struct timespec t = {0, 5 * 1000 * 1000};
    nanosleep(&t, nullptr);
  }
  return host_termination_pending();
}

// The parent's side of a hold: sig sent once the child holds, the child
// still alive and reporting sig held, `second` (when not 0) sent as well,
// then the release.  Returns the child's wait status; *shown gets what it
// drew on its terminal.
int signal_while_held(Child* c, int sig, int second = 0, std::string* shown = nullptr) {
  EXPECT_EQ(child_get(c->from), READY);
  kill(c->pid, sig);
  EXPECT_EQ(child_get(c->from), ALIVE);
  EXPECT_EQ(child_get(c->from), sig);
  EXPECT_TRUE(child_is_waiting(c->pid));
  if (second != 0) kill(c->pid, second);
  child_put(c->to, GO);
  EXPECT_EQ(child_get(c->from), -1) << "the child went on after the release";
  return child_finish(c, shown);
}

// The child holds g_holds times (nested), reports the pending signal after
// all releases but the last, makes the last at the parent's word and reports
// when it goes on.
int g_holds = 1;
void hold_then_release(int in, int out) {
  for (int i = 0; i < g_holds; ++i) host_hold_termination();
  child_put(out, READY);
  int sig = wait_pending();
  for (int i = 1; i < g_holds; ++i) host_release_termination();
  child_put(out, ALIVE);
  child_put(out, static_cast<char>(sig));
  if (child_get(in) != GO) return;
  host_release_termination();
  child_put(out, SURVIVED);
}

// Nested holds end the process only at the outermost release.
TEST(SignalHold, HeldSignalEndsTheProcessOnlyAtTheRelease) {
  struct Case {
    int sig, holds;
  };
  for (Case k : {Case{SIGTERM, 1}, Case{SIGHUP, 1}, Case{SIGQUIT, 1}, Case{SIGHUP, 2}, Case{SIGTERM, 3}}) {
    SCOPED_TRACE(std::string(strsignal(k.sig)) + ", holds " + std::to_string(k.holds));
    g_holds = k.holds;
    Child c = child_start(false, hold_then_release);
    ASSERT_GT(c.pid, 0);
    int status = signal_while_held(&c, k.sig);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == k.sig) << child_describe_status(status);
  }
  g_holds = 1;
}

// Two signals while held: the first one ends the process.
TEST(SignalHold, FirstHeldSignalIsTheOneThatActs) {
  Child c = child_start(false, hold_then_release);
  ASSERT_GT(c.pid, 0);
  int status = signal_while_held(&c, SIGQUIT, SIGTERM);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT) << child_describe_status(status);
}

// A release with nothing held lets the program go on, and a signal after it
// acts at once.
void release_then_wait(int in, int out) {
  host_hold_termination();
  host_release_termination();
  child_put(out, READY);
  child_get(in);
  child_put(out, SURVIVED);
}

TEST(SignalHold, AfterTheReleaseTerminationActsAtOnce) {
  Child c = child_start(false, release_then_wait);
  ASSERT_GT(c.pid, 0);
  ASSERT_EQ(child_get(c.from), READY);
  kill(c.pid, SIGTERM);
  int status = child_finish(&c);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << child_describe_status(status);
}

// A signal ignored by whoever started the program stays ignored while held
// and after.
void ignored_hangup(int in, int out) {
  signal(SIGHUP, SIG_IGN);
  host_hold_termination();
  child_put(out, READY);
  child_get(in);
  child_put(out, static_cast<char>(host_termination_pending()));
  host_release_termination();
  child_put(out, SURVIVED);
}

TEST(SignalHold, IgnoredSignalStaysIgnored) {
  Child c = child_start(false, ignored_hangup);
  ASSERT_GT(c.pid, 0);
  ASSERT_EQ(child_get(c.from), READY);
  // An ignored signal is thrown away when it is sent, before kill returns.
  kill(c.pid, SIGHUP);
  child_put(c.to, GO);
  EXPECT_EQ(child_get(c.from), 0);
  EXPECT_EQ(child_get(c.from), SURVIVED);
  int status = child_finish(&c);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << child_describe_status(status);
}

// The terminal as the child left it: modes of the pseudo-terminal, and
// whether its output ends with the alternate screen left.
struct TerminalAfter {
  bool canonical_echo;
  bool left_alternate;
};

TerminalAfter terminal_after(const Child& c, const std::string& shown) {
  struct termios t{};
  tcgetattr(c.master, &t);
  const std::string enter = "\x1b[?1049h", leave = "\x1b[?1049l";
  size_t in = shown.rfind(enter), out = shown.rfind(leave);
  return {(t.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO),
          out != std::string::npos && (in == std::string::npos || out > in)};
}

// The full screen taken, termination held; released at the parent's word.
void terminal_hold(int in, int out) {
  std::string why;
  if (term_open(&why) != 0) _exit(3);
  hold_then_release(in, out);
}

TEST(SignalHold, ReleaseGivesTheTerminalBackBeforeTheProcessEnds) {
  Child c = child_start(true, terminal_hold);
  ASSERT_GT(c.pid, 0);
  std::string shown;
  int status = signal_while_held(&c, SIGTERM, 0, &shown);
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
  if (term_open(&why) != 0) _exit(3);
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
      {SIGTERM, 0, true},   {SIGHUP, 0, true},    {SIGQUIT, 0, true},  {SIGUSR1, 0, true},
      {SIGUSR2, 0, true},   {SIGALRM, 0, true},   {SIGVTALRM, 0, true}, {SIGPROF, 0, true},
      {SIGXCPU, 0, true},   {SIGABRT, 0, true},   {SIGSEGV, 0, true},  {SIGIO, 0, true},
      {SIGRTMIN, 0, true},  {SIGRTMAX, 0, true},  {SIGPIPE, 0, false}, {SIGXFSZ, 0, false},
      {SIGUSR1, SIGUSR1, false}, {SIGHUP, SIGHUP, false},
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

// Signals in a child process: termination held while a job writes and acted
// on at the release, and the hook that a fatal signal calls before it ends
// the process.
#include "host/signals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace {

// Bytes the child reports through its pipe.
constexpr char READY = 'R';     // set up; the signal may come
constexpr char ALIVE = 'A';     // followed by one byte: the pending signal
constexpr char SURVIVED = 'S';  // went on after the release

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

// The hook reports through the child's pipe which of its two parts ran.
constexpr char IN_HANDLER = 'H';
constexpr char AT_RELEASE = 'L';
int g_hook_out = -1;
void report_in_handler() {
  const char c = IN_HANDLER;
  (void)!write(g_hook_out, &c, 1);
}
void report_at_release() { child_put(g_hook_out, AT_RELEASE); }
constexpr HostFatalHook kReportingHook = {report_in_handler, report_at_release};

// The hook set, then (as asked) a hold; the parent's signal ends the process.
bool g_hold_with_hook = false;
void hooked(int in, int out) {
  g_hook_out = out;
  host_ignore_write_signals();
  host_catch_fatal_signals(&kReportingHook);
  if (g_hold_with_hook) {
    hold_then_release(in, out);
    return;
  }
  child_put(out, READY);
  child_get(in);
  child_put(out, SURVIVED);
}

// A signal that ends the process runs the hook's in_handler first; a held
// one runs at_release at the release instead; an ignored one runs neither.
TEST(FatalSignals, TheHookRunsBeforeTheSignalEndsTheProcess) {
  struct Case {
    int sig;
    bool held;
    char reported;  // what the hook reports, or 0 for nothing
  } cases[] = {
      {SIGTERM, false, IN_HANDLER},  {SIGUSR1, false, IN_HANDLER}, {SIGSEGV, false, IN_HANDLER},
      {SIGRTMIN, false, IN_HANDLER}, {SIGPIPE, false, 0},          {SIGTERM, true, AT_RELEASE},
      {SIGHUP, true, AT_RELEASE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(strsignal(k.sig)) + (k.held ? " (held)" : ""));
    g_hold_with_hook = k.held;
    Child c = child_start(false, hooked);
    ASSERT_GT(c.pid, 0);
    if (k.held) {
      ASSERT_EQ(child_get(c.from), READY);
      kill(c.pid, k.sig);
      ASSERT_EQ(child_get(c.from), ALIVE);
      ASSERT_EQ(child_get(c.from), k.sig);
      child_put(c.to, GO);
    } else {
      ASSERT_EQ(child_get(c.from), READY);
      kill(c.pid, k.sig);
      if (!k.reported) child_put(c.to, GO);
    }
    EXPECT_EQ(child_get(c.from), k.reported ? k.reported : SURVIVED);
    EXPECT_EQ(child_get(c.from), -1) << "the hook ran more than once, or the child went on";
    int status = child_finish(&c);
    if (k.reported) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == k.sig) << child_describe_status(status);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << child_describe_status(status);
    }
  }
  g_hold_with_hook = false;
}

}  // namespace

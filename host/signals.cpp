// Invariants:
//  1. A caught fatal signal either is held (SIGTERM, SIGHUP, SIGQUIT while a
//     hold is in force: recorded, nothing else) or calls the fatal hook's
//     in_handler and ends the process by its default action.  The handler
//     uses only async-signal-safe calls.
//  2. g_pending is set only while g_hold_depth > 0 and read and cleared by
//     the outermost release with the three held signals blocked, so a signal
//     is never lost between the two.
#include "host/signals.h"

#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kHeldSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

// The signals whose default action ends the process, besides SIGPIPE and
// SIGXFSZ and the real-time signals (added at run time: their numbers are
// known only then).
constexpr int kFatalSignals[] = {
    SIGTERM,   SIGHUP,  SIGQUIT, SIGINT,  SIGSEGV,   SIGBUS,  SIGABRT, SIGFPE, SIGILL, SIGTRAP,
    SIGSYS,    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,  SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// What the handler calls before the process ends; set before the signals are
// caught.
const HostFatalHook* volatile g_hook = nullptr;

volatile sig_atomic_t g_hold_depth = 0;
volatile sig_atomic_t g_pending = 0;
// SIGINT is held as well (host_hold_termination_and_break), until the
// outermost release.
volatile sig_atomic_t g_hold_break = 0;

bool is_held_kind(int sig) {
  if (sig == SIGINT) return g_hold_break != 0;
  for (int s : kHeldSignals)
    if (s == sig) return true;
  return false;
}

// The signal's default action, now.  Async-signal-safe.
[[noreturn]] void end_by(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  // Every signal caught here ends the process by default; should one not,
  // the process still ends with the status a shell shows for it.
  _exit(128 + sig);
}

void on_fatal(int sig) {
  if (g_hold_depth > 0 && is_held_kind(sig)) {
    if (g_pending == 0) g_pending = sig;
    return;
  }
  const HostFatalHook* hook = g_hook;
  if (hook && hook->in_handler) hook->in_handler();
  end_by(sig);
}

void fill_caught_set(sigset_t* set) {
  sigemptyset(set);
  for (int s : kFatalSignals) sigaddset(set, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(set, s);
}

// Catch sig with on_fatal, unless it is ignored (it stays ignored) or caught
// already.
void catch_signal(int sig) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return;
  if (old.sa_handler == SIG_IGN || old.sa_handler == on_fatal) return;
  struct sigaction sa {};
  sa.sa_handler = on_fatal;
  // Why the mask: a second fatal signal must not interrupt the giving back
  // of the terminal; it stays pending and the process ends by the first.
  fill_caught_set(&sa.sa_mask);
  // Why SA_RESTART: a held signal returns into the job's write or read,
  // which then simply goes on.
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

void block_held(sigset_t* old) {
  sigset_t held;
  sigemptyset(&held);
  for (int s : kHeldSignals) sigaddset(&held, s);
  sigaddset(&held, SIGINT);
  sigprocmask(SIG_BLOCK, &held, old);
}

}  // namespace

void host_ignore_break() { signal(SIGINT, SIG_IGN); }

void host_ignore_write_signals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void host_catch_fatal_signals(const HostFatalHook* hook) {
  g_hook = hook;
  for (int s : kFatalSignals) catch_signal(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) catch_signal(s);
}

void host_hold_termination() {
  for (int s : kHeldSignals) catch_signal(s);
  sigset_t old;
  block_held(&old);
  g_hold_depth = g_hold_depth + 1;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void host_hold_termination_and_break() {
  catch_signal(SIGINT);
  host_hold_termination();
  sigset_t old;
  block_held(&old);
  g_hold_break = 1;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

int host_termination_pending() { return g_pending; }

void host_release_termination() {
  sigset_t old;
  block_held(&old);
  int sig = 0;
  if (g_hold_depth > 0) {
    g_hold_depth = g_hold_depth - 1;
    if (g_hold_depth == 0) {
      sig = g_pending;
      g_pending = 0;
      g_hold_break = 0;
    }
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (sig == 0) return;
  const HostFatalHook* hook = g_hook;
  if (hook && hook->at_release) hook->at_release();
  end_by(sig);
}

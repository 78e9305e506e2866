// Signal dispositions the programs set for their run, the signals that must
// put something right (the terminal given back) before they end the process,
// and the holding of termination while a job writes a file.
#pragma once

// Ignore the break signal (SIGINT, sent by Ctrl-C) from now on.
void host_ignore_break();

// Ignore SIGPIPE and SIGXFSZ from now on, so that a write to a reader that
// has gone or past the file size limit fails with EPIPE / EFBIG and is
// reported as the failing write it is, instead of ending the process.
void host_ignore_write_signals();

// What must be put right before a signal ends the process: the screen layer
// gives the terminal back.  in_handler runs inside the signal handler and
// makes async-signal-safe calls only; at_release runs in the program's own
// flow when a held signal ends the process at host_release_termination.
struct HostFatalHook {
  void (*in_handler)();
  void (*at_release)();
};

// Catch every signal whose default action ends the process (except those
// ignored when the program started, which stay ignored; SIGPIPE and SIGXFSZ
// are left to host_ignore_write_signals): each calls the hook's in_handler
// and then ends the process by that signal, as its default action would.
// The hook replaces any earlier one and must live for the run.  Idempotent;
// the terminal layer calls it when it takes the terminal.
void host_catch_fatal_signals(const HostFatalHook* hook);

// From now on SIGTERM, SIGHUP and SIGQUIT are held: one that arrives is
// recorded and the program goes on.  Holds nest; each hold needs its release.
// Why: a job in the middle of writing a table or memo file must reach a
// consistent file before the program ends.
void host_hold_termination();
// As host_hold_termination, and SIGINT (Ctrl-C) is held too until the
// outermost release, unless it is ignored.  For a job whose files must not
// be left half made when the user breaks it off.
void host_hold_termination_and_break();
// The held signal's number (the first that arrived), or 0.
int host_termination_pending();
// Stop holding (the outermost release): when a signal was held, the fatal
// hook's at_release runs (when one is set) and the process ends by that
// signal; otherwise
// the program goes on and a later SIGTERM, SIGHUP or SIGQUIT acts at once.
void host_release_termination();

// A hold for the life of a scope: host_hold_termination (or, asked for,
// host_hold_termination_and_break) when made, host_release_termination when
// it goes, on every way out of the scope.
enum TerminationHoldKind { HOLD_TERMINATION, HOLD_TERMINATION_AND_BREAK };
struct TerminationHold {
  explicit TerminationHold(TerminationHoldKind kind = HOLD_TERMINATION) {
    if (kind == HOLD_TERMINATION_AND_BREAK) {
      host_hold_termination_and_break();
    } else {
      host_hold_termination();
    }
  }
  ~TerminationHold() { host_release_termination(); }
  TerminationHold(const TerminationHold&) = delete;
  TerminationHold& operator=(const TerminationHold&) = delete;
};

// Programs built for the tests with a stop at each named step
// (tests/support/step_stop.cpp: pelmo_stepped, Pelmaint_stepped,
// PELMOTXT_stepped and the programs of tests/programs), run from the
// reliability tests: started with the step hook's variables, waited for at
// their stop, killed there or let go on; and killed at random moments of
// their work, counted from a step.
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <random>
#include <set>
#include <string>
#include <vector>

// A program started with the step hook's variables.
struct Started {
  pid_t pid = -1;
  int status = -1;       // exit status, or 128 + the signal; -1 while it runs
  std::string out, err;  // the files of its output, "" when thrown away
};

// Start args (args[0] the program's path) in dir: stopping at the step
// stop_at (none when empty; "STEP#N" at its Nth time), and writing the steps
// it passes into steps_log (none when empty), with the signals a shell
// leaves to a program it starts at their defaults.  Its standard output and
// error go to files in dir (.outN, .errN) with keep_output, else nowhere.
Started step_start(const std::vector<std::string>& args, const std::string& dir, const std::string& stop_at,
                   const std::string& steps_log = "", bool keep_output = true);
// Wait until the program stops at its step (true) or ends (false, status set).
bool step_stopped(Started* r);
// Let it run to its end (going on past any stop); its status.
int step_finish(Started* r);
// Let a stopped program go on.
void step_go_on(Started* r);
// Kill a stopped program and wait for its end.
void step_kill(Started* r);
// Run to the end, without a stop; the exit status, *err its standard error.
int step_run(const std::vector<std::string>& args, const std::string& dir, std::string* err = nullptr);
// A program that comes while another holds the database: program with
// args run in dir must be refused as in use (exit status 3, and the
// message saying so), a failure of the test where it is not.
void expect_refused_as_in_use(const std::string& program, const std::vector<std::string>& args,
                              const std::string& dir);

// Kills at random moments of a run.  The moments are spread over a span:
// the seconds from the step where the program's work begins (after its
// start-up, which a loaded machine stretches most and least evenly) to its
// end, the middle one of the runs measured so far.  A run that ends before
// its kill is measured too, so that the span follows a machine whose load
// changes and later moments fall inside the runs again.
struct KillSpan {
  std::vector<double> runs;
};
// The span: the median of the runs (0 with none).
double kill_span(const KillSpan& span);
// A whole run of args, measured from its first pass of step `from` to its
// end into span.  Its exit status (-1 when it never reached the step, as
// when it failed before).  Its output is thrown away.
int program_timed_from(const std::vector<std::string>& args, const std::string& dir, const char* from, KillSpan* span);
// How a run ended that a kill was aimed at.
struct KillRound {
  int status = -1;      // exit status, or 128 + the signal
  bool killed = false;  // the signal came while it ran, and ended it
};
// Start args, and `after` seconds after it passed step `from` (its first
// time) send it sig; a run that ended first joins span.  Its output is
// thrown away.
KillRound program_killed_from(const std::vector<std::string>& args, const std::string& dir, const char* from,
                              double after, KillSpan* span, int sig = SIGKILL);
// One round of a kill test: a moment drawn from rng over the span measured
// so far, and program_killed_from at it; a run that ended before its kill
// must have ended with status 0.  *trace gets the round's number and moment,
// for the caller's SCOPED_TRACE.
KillRound program_killed_at_random(std::mt19937* rng, const std::vector<std::string>& args, const std::string& dir,
                                   const char* from, KillSpan* span, int round, std::string* trace, int sig = SIGKILL);

// What the step runs leave in their directory, for the tests that judge it.
// Which names names_in leaves out beside the step runs' own files (the
// steps' log ".steps", the output files ".outN" and ".errN").
enum HiddenNames {
  HIDDEN_COUNT,     // a hidden name a job made counts
  HIDDEN_LEFT_OUT,  // every name that begins with a dot is left out
};
// The names in dir, but for the step runs' own files (and with
// HIDDEN_LEFT_OUT every hidden name).
std::set<std::string> names_in(const std::string& dir, HiddenNames hidden);
// The names for a message: each after a space, " (nothing)" for none.
std::string listed(const std::set<std::string>& names);
// The lines of text (a steps' log), each without its line feed; a last
// line that has none is left out.
std::vector<std::string> lines_of(const std::string& text);
// The steps of a log, each named as step_start's stop_at names that time of
// it: "STEP" its first time, "STEP#N" its Nth.
std::vector<std::string> steps_numbered(const std::vector<std::string>& steps);

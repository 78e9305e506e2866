// Programs built for the tests with a stop at each named step
// (tests/support/step_stop.cpp: pelmo_stepped, Pelmaint_stepped,
// PELMOTXT_stepped), run from the reliability tests: started with the step
// hook's variables, waited for at their stop, killed there or let go on.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// A program started with the step hook's variables; its standard output
// and error go to files.
struct Started {
  pid_t pid = -1;
  int status = -1;       // exit status, or 128 + the signal; -1 while it runs
  std::string out, err;  // the files of its output
};

// Start args (args[0] the program's path) in dir: stopping at the step
// stop_at (none when empty), and writing the steps it passes into steps_log
// (none when empty).
Started step_start(const std::vector<std::string>& args, const std::string& dir, const std::string& stop_at,
              const std::string& steps_log = "");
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

// Helpers of the reliability tests: running a maintenance job in a child
// process with scripted keys (so a job that ends the program, or crashes, is
// seen from outside), reading what it left on the screen and on disk, and
// sweeping every single fault a run can meet.
#pragma once
#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/fault.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "term/terminal.h"

using KeyList = std::vector<TermKey>;

// A UTF-8 literal as bytes (plain literals are compiled to Shift-JIS).
inline std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }
// Typed text (UTF-8) ended with RETURN.
KeyList line_keys(const std::string& utf8_text);
// Typed bytes, one key each.
KeyList byte_keys(const std::string& bytes);
KeyList operator+(KeyList a, const KeyList& b);

// How one run of a job ended.
struct JobOutcome {
  bool returned = false;     // the job returned normally
  int result = -1;           // its return value
  int exit_status = -1;      // status when the process ended without returning
  int signal = 0;            // signal that killed the child (a crash or an abort)
  int boxes = 0;             // message boxes shown during the run
  int code = -1;             // code of the last box shown, -1 none
  std::string out;           // standard output (converted for the shell: UTF-8)
  std::string rows[25];      // the screen model's rows as Shift-JIS, at the end
  bool fault_fired = false;  // the armed fault fired (fault_fired), or the child died
};
std::string describe(const JobOutcome& o);

// Run job in a forked child with the current directory dir and keys as its
// script, the faults armed now inherited.  Nothing of the run leaks into the
// test process: handles, the screen model, the fault counters.
// unprivileged: when the tests run as root, the child gives up root first
// (to user and group 65534), so that file permissions hold for it.
JobOutcome run_job_isolated(int (*job)(), const KeyList& keys, const std::string& dir, bool unprivileged = false);

// The same run in this process, for the clean runs whose fault counters are
// wanted (the job must not end the program).  Returns the job's result.
int run_job_here(int (*job)(), const KeyList& keys, const std::string& dir);

// One injected fault.
struct FaultPoint {
  FaultOp op;
  int nth;
  FaultKind kind;
};
std::string describe(const FaultPoint& f);

// Every single fault a run can meet, one run each: for each operation kind,
// its nth call failing, and for reads and writes also moving only half of
// its bytes, for n = 1, 2, ... until the run no longer reaches an nth call.
// run makes one run with f armed (after fault_reset) and returns
// fault_fired(); the run whose fault does not fire, one per operation, is a
// clean run with a fault armed past its end.  Returns false when a fault
// still fired at the nth call for an n no run of a test reaches (a run that
// does not end).
bool sweep_every_fault(const std::function<bool(const FaultPoint&)>& run);
// The same for the operations of ops only.
bool sweep_faults(const std::vector<FaultOp>& ops, const std::function<bool(const FaultPoint&)>& run);

// Tally of the sweep, printed at the end of the test binary.
void tally_fault(bool held);
int tallied_faults();
int tallied_held();

// Every wanted record (compared without its flag byte) is among have.
// Returns the first missing one's index, or -1.
int first_missing(const std::vector<std::string>& wanted, const std::vector<std::string>& have);

// Programs run from outside, as a user runs them, for the kill tests.
// Seconds of the monotonic clock.  Why not <chrono>: its literals cannot be
// compiled to Shift-JIS.
double now_seconds();
void sleep_seconds(double s);
// Start args (args[0] the program's path) in dir with its output thrown away.
pid_t program_start(const std::vector<std::string>& args, const std::string& dir);
// Wait for it: its exit status, or 128 + the signal that ended it.
int program_status(pid_t pid);
// Run to the end; returns the exit status and the time it took.
int program_timed(const std::vector<std::string>& args, const std::string& dir, double* seconds);

// What a reader of the database sees: the records the header counts (the
// date of last update aside) and, for each, the memo text it names (none
// for block 0, the caption record's blank pointer).  With `blocks` false the
// SOURCELIST numbers are left out, so that two databases that hold the same
// texts at other blocks look alike.
std::string reader_view(const std::string& table, const std::string& memo, bool blocks = true);

// Running the real Pelmaint on a pseudo terminal of 80 x 25, as a person at a
// terminal does: wait until a text is on the screen, type, send a signal at
// a chosen moment, and see how the program ended.
#pragma once
#include <sys/types.h>

#include <string>

struct PtyRun {
  pid_t pid = -1;
  int master = -1;
  std::string seen;  // everything the program wrote (UTF-8 and escapes)
  size_t mark = 0;   // wait_text looks only at what came after this
  int status = -1;   // 0-255 exit status, 128 + n after signal n; -1 running
};

// Start Pelmaint (or the program of that path, such as a build of it for the
// tests) in dir on a new pseudo terminal.  false when it could not.
bool pty_start(PtyRun* run, const std::string& dir, const std::string& program = "");
// Wait up to seconds for utf8 to appear after the mark; the mark then moves
// behind it.  false when it did not appear (or the program ended first).
bool pty_wait_text(PtyRun* run, const std::string& utf8, double seconds);
// Type bytes (keys as a terminal sends them).
void pty_type(PtyRun* run, const std::string& bytes);
// Read what the program writes for seconds (or until it ends).
void pty_drain(PtyRun* run, double seconds);
// Wait up to seconds for the program (a build of it for the tests, asked to
// stop at a named step) to stop itself there, reading its output meanwhile
// so that it never waits for the terminal.  false when it ended first or the
// time ran out.
bool pty_wait_stop(PtyRun* run, double seconds);
// Wait up to seconds for the program to end, reading its output; killed with
// SIGKILL after that.  Returns the status as in PtyRun.
int pty_finish(PtyRun* run, double seconds);

// The four jobs of the menu, in its order.
enum PtyJob { PTY_CREATE = 1, PTY_PACK, PTY_DELETE_ALL, PTY_COPY };
// Start Pelmaint in dir, choose job, type its names (name: the table; for
// the copy the source, and target its target) and wait until the question
// "確認して下さい (Y/N)" is on the screen.  false, with a test failure saying
// which screen did not appear, when it did not get there.
bool pty_reach_question(PtyRun* run, PtyJob job, const std::string& dir, const std::string& name,
                        const std::string& target = "", const std::string& program = "");

// Seconds on a monotonic clock, and a sleep of that many.
double pty_now();
void pty_sleep(double seconds);

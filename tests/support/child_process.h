// A child process for tests that need one of their own (signals, a real
// terminal): run on a pseudo-terminal of 80 x 25 or without one, with a pipe
// each way for one-byte messages.
#pragma once
#include <sys/types.h>

#include <string>

struct Child {
  pid_t pid = -1;
  int from = -1;    // the child's messages
  int to = -1;      // messages to the child
  int master = -1;  // the pseudo-terminal, when the child has one
};

// Run body(in, out) in a child process, on a pseudo-terminal of 80 x 25 when
// with_terminal.  The child ends with status 0 when body returns; it leaves
// no core file.
Child child_start(bool with_terminal, void (*body)(int in, int out));
// Wait for the child's end and return its wait status.  What it writes on
// its terminal is read meanwhile (so it never blocks on its output) and
// appended to *shown.
int child_finish(Child* c, std::string* shown = nullptr);
// Read what the child has written on its terminal until it contains `until`
// (at most 10 s); appended to *shown.  False on time-out or the end.
bool child_read_terminal(Child* c, const std::string& until, std::string* shown);
// True while the child has not ended.
bool child_is_waiting(pid_t pid);
// One byte to a pipe / from a pipe (waiting at most 10 s; -1 at the end of
// the pipe or on time-out).
void child_put(int fd, char c);
int child_get(int fd);
// "ended by signal Terminated", "exited with status 3", ...
std::string child_describe_status(int status);

// What a job's work answers: JOB_OK, a message code that says why a check
// refused or a step failed, or JOB_RECORD_FAILED when a record of a table
// could not be read or written.  Pelmaint shows a message code in its message
// box; pelmo prints a text of its own for each code.
#pragma once

enum MsgCode {
  MSG_DISK_SPACE = 0,
  MSG_NO_FILE = 1,
  MSG_CANNOT_OPEN = 2,
  MSG_BAD_STRUCTURE = 3,
  MSG_DBT_CANNOT_OPEN = 4,
  MSG_NO_MEMORY = 5,
  MSG_BAD_SIZE = 6,
  MSG_DRIVE_ERROR = 7,
  MSG_NO_HELP_RECORD = 8,
  MSG_NEED_FULL_PATH = 9,
  MSG_BAD_NAME = 10,
  MSG_NAME_CLASH = 11,
};
constexpr int MSG_COUNT = 12;

// The check passed, or the step was done.
constexpr int JOB_OK = -1;
// A record read or write failed; JobStop::record holds the table engine's
// result.  Why apart from the message codes: Pelmaint ends the program there
// (the record failure rule), and nothing is written after that record.
constexpr int JOB_RECORD_FAILED = -2;

// A termination signal (SIGTERM, SIGHUP, SIGQUIT) arrived while it was held:
// the copy stopped after the record it was at.
constexpr int JOB_TERMINATED = -3;

// Where a job's file work stopped.
struct JobStop {
  int code = JOB_OK;  // JOB_OK when the work is done, else the step that failed
  int record = 0;     // with JOB_RECORD_FAILED: the DbResult of that record
};

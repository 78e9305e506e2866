// The checks of a table name typed into a job's name field, in the fixed order
// every job uses.
#pragma once

enum JobNameKind {
  JOB_NAME_EXISTING,  // the table must be there (message code 1 when it is not)
  JOB_NAME_NEW,       // nothing of that name may be there (message code 11)
};

// Check name, as line_input left it with the key that ended the input.  A
// field given up (first byte 32 or less as a signed byte, or Esc) returns 0
// without a message.  Otherwise the name is cut at its first space, keeping
// the case typed, and tested for ".DBF" (code 10), a full path (code 9) and
// existence as kind asks; the first failing test shows its message box and
// returns 0.  Returns 1 when the name passed.
int job_check_name(char* name, int key, JobNameKind kind);

// Checks on the name of a table that a job is to work on, and its memo name.
#pragma once
#include <string>

// Rewrite name in place: ASCII lower-case letters become upper case and
// double-byte characters are left alone.  A space is kept: on Linux it is
// part of a name (/home/u/my data/A.DBF).
void name_upper(char* name);
// 1 when ".DBF" occurs in an upper-cased copy of name, starting only where a
// character starts.
int name_has_dbf(const char* name);
// 1 when the name is a full path (an absolute path on Linux).
int name_is_full_path(const char* name);

enum JobNameKind {
  JOB_NAME_EXISTING,  // the table must be there (JOB_NO_SUCH_TABLE when it is not)
  JOB_NAME_NEW,       // nothing of that name may be there (JOB_TABLE_EXISTS)
};

// The checks every job makes on a table name, in this order: ".DBF" in the
// name (JOB_NO_DBF), a full path (JOB_NOT_FULL_PATH), existence as kind
// asks, then the name being its own memo name (JOB_OWN_MEMO_NAME).  Returns JOB_OK
// or the message code of the first that fails.
int job_check_table_name(const char* name, JobNameKind kind);
// The memo name of a new table must not name anything yet: creating the memo
// file would empty a memo file that is already there, and with it the texts
// of another table.  JOB_OK, or JOB_MEMO_EXISTS.
int job_check_memo_free(const char* name);

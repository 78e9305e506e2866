// Why a job's check refused or its work stopped: one reason each, never two
// in one, so that a front end needs nothing but the reason to say it.
// Pelmaint shows each in one of its message boxes (maint_box_of); pelmo
// prints a text of its own for each.
#pragma once

enum JobReason : int {
  JOB_OK = 0,  // the check passed, or the step was done
  // The name.
  JOB_NO_DBF,         // ".DBF" does not occur in it where a character starts
  JOB_NOT_FULL_PATH,  // it does not start with /
  JOB_OWN_MEMO_NAME,  // it ends in T or t: its memo file would be made over it
  JOB_NO_SUCH_TABLE,  // the table an existing-database job names is missing
  JOB_TABLE_EXISTS,   // a new table's name is taken
  JOB_MEMO_EXISTS,    // a new table's memo name is taken
  JOB_NO_DISK_SPACE,  // too little free space where the files go
  // The files.
  JOB_TABLE_NOT_OPENED,  // the table does not open as a dBASE III table
  JOB_NOT_PELMORA,       // its record length is not that of a Pelmora table
  JOB_MEMO_NOT_OPENED,   // its memo file does not open
  JOB_TABLE_NOT_MADE,    // the new table cannot be made
  JOB_MEMO_NOT_MADE,     // the new memo file cannot be made
  JOB_HELP_NOT_STORED,   // the help text cannot be stored in the new memo file
  JOB_NO_FILE_RECORDS,   // the copy's source holds only its caption and help records
  // The table (or memo file) opened is not what its name holds, reached
  // without a symbolic link: a file built beside it could not take its place.
  JOB_TABLE_NOT_OWN,
  JOB_MEMO_NOT_OWN,
  JOB_DIR_NOT_WRITABLE,    // the table's directory takes no new file
  JOB_TABLE_NOT_REPLACED,  // the new table beside the old could not be made, finished or renamed
  JOB_MEMO_NOT_REPLACED,   // the same for the new memo file
  // The compacting copy's work file.
  JOB_WORK_FILE_UNWRITABLE,  // it cannot be written in the current directory
  JOB_TRANSFER_FAILED,       // a memo text did not pass through it into the target
  // A record read or write failed; JobStop::record holds the table engine's
  // result.  Why apart: Pelmaint ends the program there (the record failure
  // rule), and nothing is written after that record.
  JOB_RECORD_FAILED,
  // Another program holds a lock on the table that conflicts with the one
  // the job needs (host/file_lock.h): nothing was written.
  JOB_TABLE_IN_USE,
  // The table was changed meanwhile by a writer that takes no lock (its
  // size or modification time is not what it was when it was read), so the
  // new file built to replace it was removed and the table left as it is.
  JOB_TABLE_CHANGED,
  // A job that was stopped left the database's journal (db/settle.h), and
  // this program cannot settle it (it may not write the journal or the
  // directory, or the journal is not one it knows): nothing was read or
  // written.
  JOB_UNSETTLED,
  // Another copy holds the work file (its exclusive lock).
  JOB_WORK_FILE_IN_USE,
  // A termination signal (SIGTERM, SIGHUP, SIGQUIT) arrived while it was
  // held: the copy stopped after the record it was at.
  JOB_TERMINATED,
};

// Where a job's file work stopped.
struct JobStop {
  int code = JOB_OK;  // JOB_OK when the work is done, else the reason it stopped
  int record = 0;     // with JOB_RECORD_FAILED or JOB_TRANSFER_FAILED: the DbResult of that step
};

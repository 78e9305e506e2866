// What pelmo's job commands share: taking their names, opening an existing
// database, and their refusals.  They run Pelmaint's jobs without the screen
// and without the question, through the same job work (jobs/): the same
// checks in the same order, the same files.  A check that refuses prints its
// reason on standard error and the command ends with status 1.
#pragma once
#include <string>

#include "db/memo.h"
#include "db/table.h"
#include "jobs/job_codes.h"
#include "jobs/open_pair.h"
#include "pelmo/cli/options.h"

// The names a job command was given, and its --wait.  A name is the file the
// shell gave: a relative name is taken from the current directory, a space
// is part of the name, and the file opened or made is exactly the bytes
// given.  Why Shift-JIS: the jobs' name checks walk Shift-JIS characters
// (".DBF" is looked for only where a character starts), as the names typed
// into Pelmaint are; a name given in the locale's codeset is converted for
// them when every name has a Shift-JIS form that the file layer converts
// back to exactly the bytes given.  A name whose Shift-JIS form would name
// another file (a yen sign becomes a backslash, a wave dash a full-width
// tilde) is refused.  A name without a Shift-JIS form is taken as given.
struct PelmoJobNames {
  std::string name[2];   // as the jobs see them
  const char* given[2];  // as given on the command line, for messages
  int count;
  double wait_seconds;  // --wait: how long to wait for a table in use
};
// The options of the four job commands: --wait SECONDS, shown in their
// synopsis only.
constexpr int PELMO_JOB_WAIT = 0;
inline constexpr PelmoOption PELMO_JOB_OPTIONS[] = {pelmo_wait_option(PELMO_JOB_WAIT, nullptr)};

// Take exactly want names from argv[1..] and the options of usage, which are
// PELMO_JOB_OPTIONS.  Returns 0, or the status 2 of the usage error printed,
// or 1 after the refusal of a name printed.
int pelmo_job_names(const char* command, const PelmoUsage& usage, int argc, char** argv, int want,
                    PelmoJobNames* names);
// The names names->given[0 .. names->count) into names->name as the jobs
// see them (PelmoJobNames).  Returns 0, or 1 after the refusal of a name
// printed.
int pelmo_job_take_names(const char* command, PelmoJobNames* names);

// The name of a file given on the command line as the system will see it:
// given itself when it starts with /, else the current directory's name, a
// slash and given.  false when the current directory cannot be named.
bool pelmo_full_name(const char* given, std::string* out);
// The forms of count names (exact bytes, in the locale's codeset) that the
// jobs' checks and the file layer take, as PelmoJobNames says: their Shift-JIS
// forms with the file layer set to convert them back, or (when one has no
// Shift-JIS form) the names themselves with the file layer set to take
// names as they are.  Returns 0, or 1 after the message that a name's
// Shift-JIS form would name another file (shown[i] as the name).
int pelmo_job_forms(const char* command, const std::string* names, const char* const* shown, int count,
                    std::string* forms);

// Print "pelmo COMMAND: NAME: reason" for the message code of a check or a
// step that failed about names.name[which], on standard error.  Returns
// pelmo_job_status of it.
int pelmo_job_refused(const char* command, const PelmoJobNames& names, int which, int code);
// The exit status of a job's reason (pelmo/cli/commands.h): PELMO_IN_USE
// for a table in use, PELMO_UNUSABLE for an existing database that cannot
// be used (missing, no table, not Pelmora's, its memo file missing, not a
// regular file of its own name), PELMO_FAILED for every other refusal.
int pelmo_job_status(JobReason reason);
// The refusal of a table that is no Pelmora table, with the first reason
// (layout_mismatch), after the checks of an existing table answered code:
// when code says the names passed (the table opened or failed to open as a
// table), names.name[which] is read again, for reading only.  Returns 0 when
// it is a Pelmora table or cannot be read, else PELMO_UNUSABLE after "pelmo
// COMMAND: NAME: is no Pelmora table: ..." on standard error.
int pelmo_job_not_pelmora(const char* command, const PelmoJobNames& names, int which, int code);
// The refusal of a table that holds whole records past its header's count
// (a job would drop them without a word): names.name[which] is read again,
// for reading only.  Returns 0 when there are none, else the status 1 after
// "pelmo COMMAND: NAME: N whole records follow ..." on standard error.
int pelmo_job_past_count(const char* command, const PelmoJobNames& names, int which);
// The opening of an existing database by a job command, with its refusals:
// job_open_existing of names.name[which] (use, the --wait, never changed
// through the handles: JOB_UNCHANGED), then pelmo_job_not_pelmora and
// pelmo_job_refused on its answer and, with past_count, pelmo_job_past_count.
// Returns 0 with table and memo open, or the status of the refusal printed
// with both closed.
int pelmo_job_open(const char* command, const PelmoJobNames& names, int which, JobTableUse use, bool past_count,
                   DbTable* table, DbMemo* memo);
// Print "pelmo COMMAND: NAME: what: <the engine's result in words>" on
// standard error.  Returns the status 1.
int pelmo_job_failed(const char* command, const char* name, const char* what, int db_result);

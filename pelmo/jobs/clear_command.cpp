// pelmo clear: delete every record of a database, keeping the five captions
// of its record 1, as Pelmaint's delete-all job.
#include <cstdio>

#include "db/memo.h"
#include "db/table.h"
#include "jobs/new_database.h"
#include "jobs/open_pair.h"
#include "pelmo/cli/commands.h"
#include "pelmo/jobs/job_common.h"

// The text is kept by hand: a change to the refusals, the warning or the exit statuses in
// pelmo_clear has to be made here too.
const PelmoUsage PELMO_CLEAR_USAGE = {
    "usage: pelmo clear [--wait SECONDS] DB.DBF\n"
    "\n"
    "Deletes every record of a Pelmora database, marked or not, and every memo\n"
    "text: the table and its memo file are made anew, holding a caption record\n"
    "with the five captions the old record 1 had and a new help record, as\n"
    "Pelmaint's delete-all job makes them (beside the old files, then renamed\n"
    "over them, keeping their mode and owner).  There is no question: the\n"
    "records are gone when the command ends.\n"
    "\n"
    "The table is locked for writing (an exclusive open file description lock)\n"
    "from the moment it is opened to the renames: a table that another program\n"
    "has open with a lock is refused as in use, unless --wait SECONDS waits that\n"
    "long for it.  A table changed meanwhile by a program that takes no lock is\n"
    "left as it is, and the new files are removed.  The two files are replaced\n"
    "as one, through the journal DB.DBF.journal: a kill at any moment leaves the\n"
    "old database or the new one, which the next program that opens it finishes.\n"
    "\n"
    "Refused, with the reason on standard error: a name without .DBF, a name whose\n"
    "Shift-JIS form names another file, a table that does not exist, a table\n"
    "whose record length is not 194, a missing memo file, a table or memo file\n"
    "that is a symbolic link or no regular file, a directory that takes no new\n"
    "file, a table in use by another process.  When record 1 cannot be read the\n"
    "captions are left blank, with a warning, as in Pelmaint.\n"
    "\n"
    "Exit status: 0 cleared, 1 refused or failed, 2 a bad command line or a\n"
    "database that cannot be used, 3 the table in use by another process.\n",
    PELMO_JOB_OPTIONS, 0, nullptr};

namespace {

// Reports a refusal from either check of the old files, before or after the captions are read. Any
// code other than JOB_MEMO_NOT_OWN gets the table's wording, so a new code that means something
// else needs its own branch. The exit status comes from the code itself, not from the wording
// chosen.
int old_files_refused(const PelmoJobNames& names, int code) {
  std::fprintf(stderr, "pelmo clear: %s: %s\n", names.given[0],
               code != JOB_MEMO_NOT_OWN
                   ? "the table is no regular file of its own name, or its directory takes no new file"
                   : "its memo file is no regular file of its own name");
  return pelmo_job_status(static_cast<JobReason>(code));
}

}  // namespace

int pelmo_clear(int argc, char** argv) {
  PelmoJobNames names;
  if (int status = pelmo_job_names("clear", PELMO_CLEAR_USAGE, argc, argv, 1, &names)) return status;
  // Points into names, so names must stay unchanged while the job uses it. Messages show
  // names.given instead, the spelling the user typed.
  const char* name = names.name[0].c_str();
  // Both handles are declared before the guard that points to them: locals are destroyed in
  // reverse order, so the guard still finds them alive on each return.
  DbTable table{};
  DbMemo memo{};
  // Closed on every way out; the job's work closes them itself, in its
  // order, and leaves this nothing to do.
  const JobPairGuard closing(&table, &memo);
  // A nonzero status is already the exit status, so it is passed on unchanged and nothing has been
  // made anew yet.
  if (int status = pelmo_job_open("clear", names, 0, JOB_TABLE_WRITE, true, &table, &memo)) return status;
  JobOldFiles old{};
  JobCaptions kept{};
  // Kept apart from code: a bad code ends the command, while a bad read only costs the captions.
  // Code is tested first, so a refusal prints no warning about record 1.
  int read = DB_OK;
  int code = job_keep_old_database(name, &table, &memo, &old, &kept, &read);
  if (code != JOB_OK) return old_files_refused(names, code);
  // The status pelmo_job_failed returns is dropped on purpose: this is a warning, the work goes
  // on, and the command can still end with PELMO_OK.
  if (read != DB_OK)
    pelmo_job_failed("clear", names.given[0], "warning: record 1 cannot be read, the captions are left blank", read);

  // Why again: only the files checked are made anew (as after Pelmaint's
  // question), although the lock was held from the reading on.
  code = job_same_old_files(name, &old);
  if (code != JOB_OK) return old_files_refused(names, code);
  // Takes over the captions in kept, the open pair and the identity of the old files in old, so it
  // must follow both checks.
  JobStop stop = job_write_new_database(name, &kept, &table, &memo, &old, names.wait_seconds);
  // Tested before the general case because only this code comes with a database result in
  // stop.record, which the message adds as the cause. Other codes are explained by the code alone.
  if (stop.code == JOB_RECORD_FAILED)
    return pelmo_job_failed("clear", names.given[0], "a record was not written", stop.record);
  if (stop.code != JOB_OK) return pelmo_job_refused("clear", names, 0, stop.code);
  return PELMO_OK;
}

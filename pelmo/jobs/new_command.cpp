// pelmo new: create a new, empty Pelmora database, as Pelmaint's create job.
#include <cstdio>

#include "db/memo.h"
#include "db/table.h"
#include "jobs/new_database.h"
#include "pelmo/cli/commands.h"
#include "pelmo/jobs/job_common.h"

// Makes a new database in two steps: job_create_check looks at the name, and
// job_write_new_database then writes the files. The first step that answers anything but JOB_OK
// ends the command with its reason printed.
const PelmoUsage PELMO_NEW_USAGE = {
    "usage: pelmo new [--wait SECONDS] DB.DBF\n"
    "\n"
    "Creates a new, empty Pelmora database: the table DB.DBF with its caption\n"
    "record (the five default captions) and its help record, and the memo file\n"
    "(the same name with its last character replaced by T) holding only the help\n"
    "text.  The files are those Pelmaint's create job makes.\n"
    "\n"
    "Refused, with the reason on standard error, as Pelmaint refuses it: a name\n"
    "without .DBF, a name whose Shift-JIS form names another file, a table or\n"
    "memo file that already exists, a name that is its own memo name, 16,000\n"
    "free bytes or fewer.  A relative name is taken from the current directory;\n"
    "a space is part of the name.\n"
    "\n"
    "Exit status: 0 created, 1 refused or failed, 2 a bad command line.\n",
    PELMO_JOB_OPTIONS, 0, nullptr};

int pelmo_new(int argc, char** argv) {
  PelmoJobNames names;
  if (int status = pelmo_job_names("new", PELMO_NEW_USAGE, argc, argv, 1, &names)) return status;
  // A refusal here returns before the writing job is called.
  int code = job_create_check(names.name[0].data());
  if (code != JOB_OK) return pelmo_job_refused("new", names, 0, code);

  DbTable table{};
  DbMemo memo{};
  // The job closes both files and leaves nothing of its own on every way out.
  JobStop stop = job_write_new_database(names.name[0].c_str(), JOB_CREATE_BESIDE, &table, &memo);
  // This code alone comes with an engine result, held in stop.record, which tells for example a
  // full table from a write error. Sent through pelmo_job_refused it would read only "failed", so
  // it has to be tested before the general case.
  if (stop.code == JOB_RECORD_FAILED)
    return pelmo_job_failed("new", names.given[0], "a record was not written", stop.record);
  if (stop.code != JOB_OK) return pelmo_job_refused("new", names, 0, stop.code);
  return PELMO_OK;
}

// pelmo clear: delete every record of a database, keeping the five captions
// of its record 1, as Pelmaint's delete-all job.
#include <cstdio>

#include "db/memo.h"
#include "db/table.h"
#include "host/signals.h"
#include "jobs/new_database.h"
#include "jobs/open_pair.h"
#include "pelmo/commands.h"
#include "pelmo/job_commands.h"

const char PELMO_CLEAR_USAGE[] =
    "usage: pelmo clear DB.DBF\n"
    "\n"
    "Deletes every record of a Pelmora database, marked or not, and every memo\n"
    "text: the table and its memo file are made anew, holding a caption record\n"
    "with the five captions the old record 1 had and a new help record, as\n"
    "Pelmaint's delete-all job makes them.  There is no question: the records are\n"
    "gone when the command ends.\n"
    "\n"
    "Refused, with the reason on standard error: a name without .DBF, a name that\n"
    "is not a full path, a table that does not exist, a table whose record length\n"
    "is not 194, a missing memo file.  When record 1 cannot be read the captions\n"
    "are left blank, with a warning, as in Pelmaint.\n"
    "\n"
    "Exit status: 0 cleared, 1 refused or failed, 2 a bad command line.\n";

int pelmo_clear(int argc, char** argv) {
  JobNames names;
  if (int status = pelmo_job_names("clear", argc, argv, 1, &names)) return status;
  const char* name = names.name[0].c_str();
  DbTable table{};
  DbMemo memo{};
  int code = job_open_existing(name, &table, &memo);
  if (code != JOB_OK) return pelmo_job_refused("clear", names, 0, code);
  JobCaptions kept{};
  int read = job_read_captions(&table, &kept);
  if (read != DB_OK) pelmo_job_failed("clear", names.given[0], "warning: record 1 cannot be read, the captions are left blank", read);
  db_close(&table);
  dbt_close(&memo);

  // A termination that arrives while the files are written acts once they
  // are complete.  Why no close after a failure: see pelmo new.
  host_hold_termination();
  JobStop stop = job_write_new_database(name, &kept, &table, &memo);
  host_release_termination();
  if (stop.code == JOB_RECORD_FAILED) return pelmo_job_failed("clear", names.given[0], "a record was not written", stop.record);
  if (stop.code != JOB_OK) return pelmo_job_refused("clear", names, 0, stop.code);
  return PELMO_OK;
}

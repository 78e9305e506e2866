// pelmo pack: remove every record whose deletion flag is not a space, as
// Pelmaint's pack job, but never in place: the packed table is built beside
// the old one and put in its place through the pair replacement, the table
// alone (jobs/pack.h).
#include <cstdio>
#include <string>

#include "db/memo.h"
#include "db/pair_replace.h"
#include "db/table.h"
#include "host/file.h"
#include "jobs/open_pair.h"
#include "jobs/pack.h"
#include "pelmo/cli/commands.h"
#include "pelmo/jobs/job_common.h"

const PelmoUsage PELMO_PACK_USAGE = {
    "usage: pelmo pack [--wait SECONDS] DB.DBF\n"
    "\n"
    "Removes from the table every record whose deletion flag is not a space; the\n"
    "others keep their order.  The memo file is opened with the table but not\n"
    "changed: the texts of removed records stay in it (pelmo compact drops them).\n"
    "The table is the one Pelmaint's pack job leaves, byte for byte.\n"
    "\n"
    "The pack is atomic: the packed table is written into a new file in the same\n"
    "directory (DB.DBF.replacing, named in the journal DB.DBF.journal), given the\n"
    "old table's mode, owner and group, forced to the disk and renamed over the\n"
    "old name in one step.  After a kill at any moment the next program that\n"
    "opens the database finds the old table or the packed one, never a mix, and\n"
    "nothing of the pack beside it: it removes what a killed pack left.  Other\n"
    "names (hard links) of the old table keep the old table.\n"
    "\n"
    "The table is locked for writing (an exclusive open file description lock)\n"
    "while it is packed: a table that another program has open with a lock is\n"
    "refused as in use, unless --wait SECONDS waits that long for it.  Just\n"
    "before the rename the table must still have the size and modification time\n"
    "it had when it was read; a table changed meanwhile by a program that takes\n"
    "no lock is left as that program left it, and the packed file is removed.\n"
    "\n"
    "Refused, with the reason on standard error: a name without .DBF, a name whose\n"
    "Shift-JIS form names another file, a table that does not exist, a table\n"
    "whose record length is not 194, a missing memo file, a name that is a\n"
    "symbolic link, a directory that takes no new file, a file at DB.DBF.replacing\n"
    "(named, to be removed), a table in use by another process.\n"
    "\n"
    "Exit status: 0 packed, 1 refused or failed (the table as it was), 2 a bad\n"
    "command line or a database that cannot be used, 3 the table in use by\n"
    "another process.\n",
    PELMO_JOB_OPTIONS, 0, nullptr};

int pelmo_pack(int argc, char** argv) {
  PelmoJobNames names;
  if (int status = pelmo_job_names("pack", PELMO_PACK_USAGE, argc, argv, 1, &names)) return status;
  DbTable table{};
  DbMemo memo{};
  // Closed on every way out; the job's work closes them itself, in its
  // order, and leaves this nothing to do.
  const JobPairGuard closing(&table, &memo);
  if (int status = pelmo_job_open("pack", names, 0, JOB_TABLE_WRITE, true, &table, &memo)) return status;
  // A termination that arrives meanwhile acts when the pack is complete or
  // the new file removed (job_pack_run_beside).
  int32_t kept = 0;
  const JobStop stop = job_pack_run_beside(names.name[0].c_str(), &table, &memo, &kept);
  if (stop.code == JOB_TABLE_NOT_OWN || stop.code == JOB_DIR_NOT_WRITABLE)
    return pelmo_job_refused("pack", names, 0, stop.code);
  if (stop.code == JOB_RECORD_FAILED)
    return pelmo_job_failed("pack", names.given[0], "not packed, the table is as it was", stop.record);
  if (stop.code == JOB_TABLE_CHANGED) {
    std::fprintf(stderr,
                 "pelmo pack: %s: not packed: another program that takes no lock changed the table meanwhile; "
                 "it is left as that program left it\n",
                 names.given[0]);
    return PELMO_FAILED;
  }
  if (stop.code != JOB_OK) {
    // Why the work name is looked at: a file there, which no pack of this
    // database left (the next program removes those), keeps the packed table
    // from being built.
    const std::string work = names.name[0] + DB_PAIR_SUFFIX;
    if (host_path_exists(work.c_str()))
      std::fprintf(stderr,
                   "pelmo pack: %s: not packed, the table is as it was: its packed table cannot be built beside it: "
                   "%s%s already exists (remove it)\n",
                   names.given[0], names.given[0], DB_PAIR_SUFFIX);
    else
      std::fprintf(stderr,
                   "pelmo pack: %s: not packed, the table is as it was: the packed table could not be put in its "
                   "place\n",
                   names.given[0]);
    return PELMO_FAILED;
  }
  return PELMO_OK;
}

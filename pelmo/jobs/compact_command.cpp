// pelmo compact: copy a database into a new one without its deleted records
// and without the memo texts no copied record names, as Pelmaint's
// compacting copy.
#include <cstdio>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/signals.h"
#include "jobs/copy.h"
#include "pelmo/cli/commands.h"
#include "pelmo/jobs/job_common.h"

// Takes two names, checks the source and then the target, and hands the copying to
// job_copy_run_beside, whose outcome it turns into a message and an exit status. The source check
// fills the table and memo handles that the copy reads from, so it has to come before the copy.
// The outcome is tested in a fixed order: its code, whether the copy stopped, the forcing to disk,
// the closing and the giving of names. PELMO_OK is returned only after all of these have passed.
const PelmoUsage PELMO_COMPACT_USAGE = {
    "usage: pelmo compact [--wait SECONDS] SRC.DBF DST.DBF\n"
    "\n"
    "Copies the Pelmora database SRC.DBF into the new database DST.DBF: the\n"
    "caption record as it is, then every record from 2 on whose deletion flag is\n"
    "not *, each with its memo text, so that the new memo file holds only the\n"
    "texts of the copied records, one after the other.  Each text passes through\n"
    "a work file of the command's own, without a name, in the target's directory\n"
    "(Pelmaint's PELMO.$WK is neither used nor made), so that two copies in one\n"
    "directory never meet and nobody else reads the texts on their way.  The\n"
    "source is not written; it is read under a shared lock, the target made under\n"
    "an exclusive one (--wait SECONDS waits that long for a source in use).  The\n"
    "files are those Pelmaint's compacting copy makes, and get the permission\n"
    "bits of the source's files, less the umask.\n"
    "\n"
    "Refused, with the reason on standard error, as Pelmaint refuses it, in this\n"
    "order: the source (a name without .DBF, missing, not a Pelmora table, its\n"
    "memo file missing, in use by another process); the target (without .DBF, a\n"
    "table or memo file that exists); free space (more than both source files and\n"
    "120,000 bytes where the target lies); a source of only the caption and help\n"
    "records.\n"
    "\n"
    "The new database is built beside DST.DBF (as DST.DBF.replacing and\n"
    "DST.DBT.replacing, named in the journal DST.DBF.journal) and given its names\n"
    "only when it is whole (the memo file first, then the table).  A copy that\n"
    "fails, is refused part-way or is stopped by Ctrl-C, SIGTERM, SIGHUP or\n"
    "SIGQUIT removes what it made and leaves no DST.DBF.  A kill leaves no\n"
    "DST.DBF or the whole one; what it left beside the names the next program\n"
    "that opens DST.DBF, or the next compact into it, removes.\n"
    "\n"
    "Exit status: 0 copied, 1 refused or failed, 2 a bad command line or a source\n"
    "that cannot be used, 3 the source in use by another process.\n",
    PELMO_JOB_OPTIONS, 0, nullptr};

namespace {

// Source records copied between two looks for a termination.
constexpr int32_t COMPACT_SLICE = 1024;

}  // namespace

int pelmo_compact(int argc, char** argv) {
  PelmoJobNames names;
  // From here name[0] is the source and name[1] the target. A status other than 0 comes after its
  // message was printed, so it is returned as it is.
  if (int status = pelmo_job_names("compact", PELMO_COMPACT_USAGE, argc, argv, 2, &names)) return status;
  const char* source = names.name[0].c_str();
  DbTable table{}, target_table{};
  DbMemo memo{}, target_memo{};
  // Closed on every way out; the job's work closes them itself, in its
  // order, and leaves this nothing to do.
  const JobPairGuard closing(&table, &memo), closing_target(&target_table, &target_memo);
  int code = job_copy_check_source(source, &table, &memo, names.wait_seconds, JOB_UNCHANGED);
  // Asked before code is tested: it can name the exact mismatch in the layout, where
  // pelmo_job_refused has only the general words. It returns 0 when it has nothing to add, and
  // code then decides.
  if (int status = pelmo_job_not_pelmora("compact", names, 0, code)) return status;
  if (code != JOB_OK) return pelmo_job_refused("compact", names, 0, code);
  // Looked at before the copy because records past the header's count would be left out of the new
  // database without a word.
  if (int status = pelmo_job_past_count("compact", names, 0)) return status;
  code = job_copy_check_target(source, names.name[1].data(), false);
  if (code != JOB_OK) return pelmo_job_refused("compact", names, 1, code);

  // A termination that arrives while the copy runs stops it after the record
  // it is at; the target, partial though it would read as a valid database,
  // is removed before the program ends by the signal (job_copy_run_beside).
  const CopyOutcome out = job_copy_run_beside(source, names.name[1].c_str(), &table, &memo, &target_table, &target_memo,
                                              COMPACT_SLICE, nullptr, nullptr, names.wait_seconds);
  // Handled apart from the other codes because the message carries the record count, which
  // pelmo_job_refused cannot print.
  if (out.code == JOB_NO_FILE_RECORDS) {
    std::fprintf(stderr, "pelmo compact: %s: holds no file records (%d records); nothing was made\n", names.given[0],
                 out.count);
    return PELMO_FAILED;
  }
  if (out.code != JOB_OK) {
    // These three codes are about the target. The index picks the name that is printed and the one
    // a memo name is derived from, so JOB_MEMO_NOT_MADE speaks of the target's memo file and not
    // the source's.
    const bool target =
        out.code == JOB_TABLE_NOT_MADE || out.code == JOB_MEMO_NOT_MADE || out.code == JOB_TABLE_NOT_REPLACED;
    return pelmo_job_refused("compact", names, target ? 1 : 0, out.code);
  }
  if (out.status == COPY_STOPPED) {
    // The record named is the one before out.next: with next at 8 the text ends in "source record
    // 7". A missing work file has nothing to do with a record, so its text replaces the whole
    // phrase.
    std::string what = out.stop.code == JOB_RECORD_FAILED ? "source record " : "not copied from source record ";
    what += std::to_string(out.next - 1);
    if (out.stop.code == JOB_WORK_FILE_UNWRITABLE) what = "no work file can be made in the target's directory";
    // In spite of its name, stop.record goes in as the engine's result, which pelmo_job_failed
    // puts into words; it is not a record number.
    return pelmo_job_failed("compact", names.given[1], what.c_str(), out.stop.record);
  }
  if (out.forced != DB_OK) {
    return pelmo_job_failed("compact", names.given[1],
                            "the new files could not be forced to the disk, nothing was left", out.forced);
  }
  if (out.closed != DB_OK) return pelmo_job_failed("compact", names.given[1], "the target was not closed", out.closed);
  if (!out.placed) {
    std::fprintf(stderr,
                 "pelmo compact: %s: the new database could not be given its names (one appeared meanwhile?); "
                 "nothing was left\n",
                 names.given[1]);
    return PELMO_FAILED;
  }
  return PELMO_OK;
}

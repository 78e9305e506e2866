// What the four job commands share: taking their names, and their messages.
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "db/pair_replace.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/charset.h"
#include "host/file.h"
#include "jobs/copy.h"
#include "jobs/job_codes.h"
#include "jobs/open_pair.h"
#include "pelmo/cli/commands.h"
#include "pelmo/jobs/job_common.h"
#include "pelmo/record/layout_check.h"
#include "pelmo/record/read_table.h"
#include "db/journal.h"
#include "db/settle.h"

namespace {

// Turns the names on a command line into the forms the jobs take, and the codes of jobs and engine
// into messages and exit statuses. Names pass from pelmo_job_names through pelmo_job_take_names,
// which makes them full paths, to pelmo_job_forms, which also tells the file layer how to read
// them; this has to happen before a file is opened by such a name. The checks after that share one
// convention: 0 means go on, and another value is the exit status of a refusal already printed.
// Messages show the name as given, while files are opened by the converted one.
const char* db_result_text(int result) {
  switch (result) {
    case DB_ERR_GENERAL: return "the file could not be ended";
    case DB_ERR_FORMAT: return "the table's header does not allow it";
    case DB_ERR_OPEN: return "the file is not open";
    case DB_ERR_MEMORY: return "not enough memory";
    case DB_ERR_IO: return "read or write error";
    case DB_ERR_FULL: return "the table is full";
    case DB_ERR_EOF: return "the record is past the end of the table";
    case DB_ERR_BOF: return "the record number is below 1";
    case DB_ERR_BLOCK: return "the memo block named is blank or out of range";
    default: return "failed";
  }
}

// The words of a job's reason about the name given (as it was given).
std::string reason_text(JobReason reason, const char* given, const char* table_name) {
  switch (reason) {
    case JOB_NO_DBF: return "the name does not contain .DBF";
    case JOB_NOT_FULL_PATH: return "not a full path (it must start with /)";
    case JOB_OWN_MEMO_NAME: return "the name is its own memo name (its memo file would be made over the table)";
    case JOB_NO_SUCH_TABLE: return "no such file";
    case JOB_TABLE_EXISTS: return "already exists";
    case JOB_MEMO_EXISTS: return "its memo file " + name_memo_of(given) + " already exists";
    case JOB_NO_DISK_SPACE: return "not enough free disk space";
    case JOB_TABLE_NOT_REPLACED:
      // A file standing in the way is named, so that the user knows what to remove; without one
      // the general words below are used.
      if (const std::string blocker = db_pair_blocker(given); !blocker.empty())
        return "its new files cannot be made beside it: " + blocker + " already exists (remove it)";
      return "the table cannot be opened or made";
    case JOB_TABLE_NOT_OPENED:
    case JOB_TABLE_NOT_MADE: return "the table cannot be opened or made";
    case JOB_NOT_PELMORA: return PELMO_RECORD_LENGTH_REFUSAL;
    case JOB_MEMO_NOT_OPENED:
    case JOB_MEMO_NOT_MADE:
    case JOB_HELP_NOT_STORED:
    case JOB_MEMO_NOT_REPLACED: return "its memo file " + name_memo_of(given) + " cannot be opened or made";
    case JOB_TABLE_NOT_OWN: return "not a regular file of its own name (give the file a symbolic link names)";
    case JOB_MEMO_NOT_OWN: return "its memo file is no regular file of its own name";
    case JOB_DIR_NOT_WRITABLE: return "its directory takes no new file, so the packed table cannot be built beside it";
    case JOB_WORK_FILE_UNWRITABLE:
      return std::string("the work file ") + COPY_WORK_FILE + " cannot be written in the current directory";
    case JOB_TRANSFER_FAILED:
      return std::string("a memo text could not be moved through the work file ") + COPY_WORK_FILE;
    case JOB_TABLE_IN_USE: return "is in use by another process";
    case JOB_UNSETTLED: {
      // Why asked again: the reason is the settling's own, in its words.
      std::string why;
      // The settling is asked with table_name, the form the file layer takes, while the message
      // shows the name as given. Its own words are kept only for DB_SETTLE_CANNOT; any other
      // answer replaces whatever why holds.
      if (db_settle(table_name, 0, &why) != DB_SETTLE_CANNOT) why = "a job that was stopped left it half done";
      return why + " (" + given + DB_JOURNAL_SUFFIX + "); nothing was done";
    }
    case JOB_TABLE_CHANGED:
      return "was changed meanwhile by another program that takes no lock; it is left as that program left it";
    case JOB_WORK_FILE_IN_USE: return std::string("the work file ") + COPY_WORK_FILE + " is in use by another process";
    case JOB_NO_FILE_RECORDS: return "holds no file records, only its caption and help records";
    case JOB_TERMINATED: return "stopped by a termination signal";
    // Why these read "failed": a front end reports a record failure with
    // the engine's result (pelmo_job_failed), and a passed check is no
    // refusal; neither reaches here from a job command.
    case JOB_OK:
    case JOB_RECORD_FAILED: return "failed";
  }
  return "failed";  // a number that is no JobReason
}

}  // namespace

bool pelmo_full_name(const char* given, std::string* out) {
  if (given[0] == '/') {
    out->assign(given);
    return true;
  }
  if (!host_current_dir(out)) return false;
  // The root directory already ends in a slash and gets no second one: a.dbf becomes /a.dbf there,
  // and /data/a.dbf in /data. Nothing else is tidied, so ../a.dbf in /data stays /data/../a.dbf.
  if (out->empty() || out->back() != '/') out->push_back('/');
  out->append(given);
  return true;
}

int pelmo_job_forms(const char* command, const std::string* names, const char* const* shown, int count,
                    std::string* forms) {
  // A C program starts in the "C" locale; this takes the codeset from the environment, before the
  // first name is converted.
  std::setlocale(LC_CTYPE, "");
  bool sjis = true;
  // The file layer has one setting for all names, so a single name without a Shift-JIS form ends
  // the loop and sends every name through unconverted. Forms already filled by then are
  // overwritten in the branch below.
  for (int i = 0; i < count && sjis; ++i) sjis = locale_to_sjis(names[i].data(), names[i].size(), &forms[i]);
  if (sjis) {
    // Why the way back: the file layer opens the Shift-JIS form converted
    // back, which must be exactly the bytes given.
    for (int i = 0; i < count; ++i) {
      std::string back;
      if (!sjis_to_locale(forms[i].data(), forms[i].size(), &back) || back != names[i]) {
        std::fprintf(stderr,
                     "pelmo %s: %s: the name has a character that Shift-JIS cannot keep: its Shift-JIS form "
                     "names another file (%s); give the file a name without it\n",
                     command, shown[i], back.c_str());
        return PELMO_FAILED;
      }
    }
  } else {
    for (int i = 0; i < count; ++i) forms[i] = names[i];
  }
  // Reached only when each name has passed the way back, so a refused name leaves the file layer's
  // setting untouched.
  host_paths_are_sjis(sjis);
  return 0;
}

int pelmo_job_names(const char* command, const PelmoUsage& usage, int argc, char** argv, int want,
                    PelmoJobNames* names) {
  names->count = 0;
  names->wait_seconds = 0;
  PelmoArgs args(command, usage, argc, argv);
  for (int got; (got = args.next()) != PELMO_ARG_END;) {
    if (got == PELMO_ARG_STOP) return args.status;
    if (got == PELMO_JOB_WAIT) {
      names->wait_seconds = args.seconds;
    } else {
      // Tested before the name is stored: given has room for two, so want must not be above 2.
      // Only the pointer is kept, and the argument's text must outlive names.
      if (names->count == want) return pelmo_usage_error(command, "too many names", args.value);
      names->given[names->count++] = args.value;
    }
  }
  if (names->count < want)
    return pelmo_usage_error(command, want == 1 ? "no database named" : "two databases needed", nullptr);
  return pelmo_job_take_names(command, names);
}

int pelmo_job_take_names(const char* command, PelmoJobNames* names) {
  // Two slots, as in PelmoJobNames; names->count must not be above 2 when a caller fills given
  // itself.
  std::string full[2];
  for (int i = 0; i < names->count; ++i) {
    if (!pelmo_full_name(names->given[i], &full[i])) {
      std::fprintf(stderr, "pelmo %s: %s: the current directory cannot be named\n", command, names->given[i]);
      return PELMO_FAILED;
    }
  }
  return pelmo_job_forms(command, full, names->given, names->count, names->name);
}

int pelmo_job_refused(const char* command, const PelmoJobNames& names, int which, int code) {
  if (code == JOB_TABLE_IN_USE) return pelmo_in_use(command, names.given[which]);
  std::fprintf(stderr, "pelmo %s: %s: %s\n", command, names.given[which],
               reason_text(static_cast<JobReason>(code), names.given[which], names.name[which].c_str()).c_str());
  return pelmo_job_status(static_cast<JobReason>(code));
}

int pelmo_job_status(JobReason reason) {
  // The status follows the code, not the words: JOB_TABLE_NOT_OPENED and JOB_TABLE_NOT_MADE read
  // the same in reason_text, but the first is an existing database that cannot be used and the
  // second a plain failure.
  switch (reason) {
    case JOB_TABLE_IN_USE: return PELMO_IN_USE;
    case JOB_NO_SUCH_TABLE:
    case JOB_TABLE_NOT_OPENED:
    case JOB_NOT_PELMORA:
    case JOB_MEMO_NOT_OPENED:
    case JOB_TABLE_NOT_OWN:
    case JOB_MEMO_NOT_OWN:
    case JOB_UNSETTLED: return PELMO_UNUSABLE;
    case JOB_OK:
    case JOB_NO_DBF:
    case JOB_NOT_FULL_PATH:
    case JOB_OWN_MEMO_NAME:
    case JOB_TABLE_EXISTS:
    case JOB_MEMO_EXISTS:
    case JOB_NO_DISK_SPACE:
    case JOB_TABLE_NOT_MADE:
    case JOB_MEMO_NOT_MADE:
    case JOB_HELP_NOT_STORED:
    case JOB_NO_FILE_RECORDS:
    case JOB_DIR_NOT_WRITABLE:
    case JOB_TABLE_NOT_REPLACED:
    case JOB_MEMO_NOT_REPLACED:
    case JOB_WORK_FILE_UNWRITABLE:
    case JOB_TRANSFER_FAILED:
    case JOB_RECORD_FAILED:
    case JOB_TABLE_CHANGED:
    case JOB_WORK_FILE_IN_USE:
    case JOB_TERMINATED: return PELMO_FAILED;
  }
  return PELMO_FAILED;  // a number that is no JobReason
}

int pelmo_job_not_pelmora(const char* command, const PelmoJobNames& names, int which, int code) {
  // JOB_OK is let through as well, so the layout is compared even for a table that opened. With
  // any other code not listed here the table is not read, and the caller's pelmo_job_refused gives
  // the reason.
  if (code != JOB_OK && code != JOB_TABLE_NOT_OPENED && code != JOB_NOT_PELMORA && code != JOB_MEMO_NOT_OPENED)
    return 0;
  ReadDb read;  // for reading only, without a lock: the job holds the table
  // A reference, so it shows what db_open_read fills in on the next line.
  const DbReadTable& t = read.table;
  const int got = db_open_read(names.name[which].c_str(), &read.table);
  if (got == DB_ERR_EOF) {
    std::fprintf(stderr, "pelmo %s: %s: is shorter than a table header\n", command, names.given[which]);
    return PELMO_UNUSABLE;
  }
  // Returning 0 does not mean the table is good, only that there is nothing to say about its
  // layout; the caller must still test code.
  if (got != DB_OK) return 0;
  const std::string why = layout_mismatch(t);
  if (why.empty()) return 0;
  std::fprintf(stderr, "pelmo %s: %s: is no Pelmora table: %s\n", command, names.given[which], why.c_str());
  return PELMO_UNUSABLE;
}

int pelmo_job_past_count(const char* command, const PelmoJobNames& names, int which) {
  ReadDb read;  // for reading only, without a lock: the job holds the table
  if (db_open_read(names.name[which].c_str(), &read.table) != DB_OK) return 0;
  // Where the header counts 100 records and three more whole ones follow, past is 3 and the
  // message reads "3 whole records follow the 100".
  const int64_t past = db_records_past_count(&read.table);
  const int64_t count = read.table.count;
  if (past == 0) return 0;
  std::fprintf(stderr,
               "pelmo %s: %s: %lld whole records follow the %lld its header counts, and the job would drop them; "
               "nothing was done (run pelmo check)\n",
               command, names.given[which], static_cast<long long>(past), static_cast<long long>(count));
  return PELMO_FAILED;
}

int pelmo_job_open(const char* command, const PelmoJobNames& names, int which, JobTableUse use, bool past_count,
                   DbTable* table, DbMemo* memo) {
  const int code = job_open_existing(names.name[which].c_str(), table, memo, use, names.wait_seconds, JOB_UNCHANGED);
  // Set up before the answer is looked at, so each refusal below closes whatever was opened.
  JobPairGuard opened(table, memo);
  if (int status = pelmo_job_not_pelmora(command, names, which, code)) return status;
  if (code != JOB_OK) return pelmo_job_refused(command, names, which, code);
  if (past_count) {
    if (int status = pelmo_job_past_count(command, names, which)) return status;
  }
  // From here the caller owns the open table and memo; without the release the guard would close
  // them on the successful return too.
  opened.release();
  return 0;
}

// db_result is one of the engine's DB_ codes, not a JobReason; a number that db_result_text does
// not list reads "failed".
int pelmo_job_failed(const char* command, const char* name, const char* what, int db_result) {
  std::fprintf(stderr, "pelmo %s: %s: %s: %s\n", command, name, what, db_result_text(db_result));
  return PELMO_FAILED;
}

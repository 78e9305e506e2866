// What the four job commands share: taking their names, and their messages.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "db/memo.h"
#include "db/table.h"
#include "host/charset.h"
#include "host/file.h"
#include "jobs/copy.h"
#include "jobs/job_codes.h"
#include "pelmo/commands.h"
#include "pelmo/job_commands.h"

namespace {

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
std::string reason_text(int reason, const char* given) {
  switch (reason) {
    case JOB_NO_DBF: return "the name does not contain .DBF";
    case JOB_NOT_FULL_PATH: return "not a full path (it must start with /)";
    case JOB_OWN_MEMO_NAME: return "the name is its own memo name (its memo file would be made over the table)";
    case JOB_NO_SUCH_TABLE: return "no such file";
    case JOB_TABLE_EXISTS: return "already exists";
    case JOB_MEMO_EXISTS: return "its memo file " + name_memo_of(given) + " already exists";
    case JOB_NO_DISK_SPACE: return "not enough free disk space";
    case JOB_TABLE_NOT_OPENED:
    case JOB_TABLE_NOT_MADE:
    case JOB_TABLE_NOT_REPLACED: return "the table cannot be opened or made";
    case JOB_NOT_PELMORA: return "not a Pelmora table (its record length is not 194)";
    case JOB_MEMO_NOT_OPENED:
    case JOB_MEMO_NOT_MADE:
    case JOB_HELP_NOT_STORED:
    case JOB_MEMO_NOT_REPLACED: return "its memo file " + name_memo_of(given) + " cannot be opened or made";
    case JOB_TABLE_NOT_OWN: return "not a regular file of its own name (give the file a symbolic link names)";
    case JOB_MEMO_NOT_OWN: return "its memo file is no regular file of its own name";
    case JOB_DIR_NOT_WRITABLE: return "its directory takes no new file, so the packed table cannot be built beside it";
    case JOB_WORK_FILE_UNWRITABLE:
      return std::string("the work file ") + COPY_WORK_FILE + " cannot be written in the current directory";
    case JOB_TRANSFER_FAILED: return "a memo text could not be moved through the work file PELMO.$WK";
    default: return "failed";
  }
}

}  // namespace

int pelmo_job_names(const char* command, int argc, char** argv, int want, JobNames* names) {
  names->count = 0;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] == '-' && a[1] != '\0' && std::strcmp(a, "--") != 0) return pelmo_usage_error(command, "unknown option", a);
    if (std::strcmp(a, "--") == 0) continue;
    if (names->count == want) return pelmo_usage_error(command, "too many names", a);
    names->given[names->count++] = a;
  }
  if (names->count < want) return pelmo_usage_error(command, want == 1 ? "no database named" : "two databases needed", nullptr);
  std::setlocale(LC_CTYPE, "");
  bool sjis = true;
  for (int i = 0; i < want && sjis; ++i) sjis = locale_to_sjis(names->given[i], std::strlen(names->given[i]), &names->name[i]);
  if (!sjis)
    for (int i = 0; i < want; ++i) names->name[i] = names->given[i];
  host_paths_are_sjis(sjis);
  return 0;
}

int pelmo_job_refused(const char* command, const JobNames& names, int which, int code) {
  std::fprintf(stderr, "pelmo %s: %s: %s\n", command, names.given[which], reason_text(code, names.given[which]).c_str());
  return PELMO_FAILED;
}

int pelmo_job_failed(const char* command, const char* name, const char* what, int db_result) {
  std::fprintf(stderr, "pelmo %s: %s: %s: %s\n", command, name, what, db_result_text(db_result));
  return PELMO_FAILED;
}

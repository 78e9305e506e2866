// pelmo mark and pelmo unmark: the deletion flag of file records, '*' or a
// space, and nothing else.
#include <cstring>
#include <vector>

#include "pelmo/cli/commands.h"
#include "pelmo/cli/options.h"
#include "pelmo/edit/record_edit.h"

namespace {

enum { MARK_WAIT };

// Both commands' options.
const PelmoOption MARK_OPTIONS[] = {pelmo_wait_option(MARK_WAIT, nullptr)};

}  // namespace

const PelmoUsage PELMO_MARK_USAGE = {
    "usage: pelmo mark [--wait SECONDS] DB.DBF RECORD...\n"
    "\n"
    "Marks file records as deleted: their deletion flag becomes *.  Nothing else\n"
    "of a record changes; a record already marked stays as it is.  The records\n"
    "stay in the table until it is packed (pelmo pack) or copied (pelmo\n"
    "compact).  RECORD is a record number as pelmo export's record column and\n"
    "pelmo check give it: 3 is the first file record.\n"
    "\n"
    "Every number is checked before anything is written: a number outside 3 to\n"
    "the record count is refused with the count, and nothing changes.  Each\n"
    "flag is one byte written in place, then the header's date.  A table that\n"
    "another process has open is refused as in use, unless --wait SECONDS\n"
    "waits that long for it.\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed, 2 a bad command line or a table\n"
    "that cannot be opened.\n",
    MARK_OPTIONS, 0, nullptr};

const PelmoUsage PELMO_UNMARK_USAGE = {
    "usage: pelmo unmark [--wait SECONDS] DB.DBF RECORD...\n"
    "\n"
    "Takes the deletion mark off file records: their deletion flag becomes a\n"
    "space.  Nothing else of a record changes.  RECORD is a record number (3 is\n"
    "the first file record); every number is checked before anything is\n"
    "written, and a number outside 3 to the record count is refused with the\n"
    "count.  --wait SECONDS waits that long for a table in use.\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed, 2 a bad command line or a table\n"
    "that cannot be opened.\n",
    MARK_OPTIONS, 0, nullptr};

namespace {

int set_flags(const char* command, const PelmoUsage& usage, int argc, char** argv, unsigned char flag) {
  const char* path = nullptr;
  std::vector<int32_t> numbers;
  double wait = 0;
  PelmoArgs args(command, usage, argc, argv);
  for (int got; (got = args.next()) != PELMO_ARG_END;) {
    if (got == PELMO_ARG_STOP) return args.status;
    if (got == MARK_WAIT) {
      wait = args.seconds;
    } else if (!path) {
      path = args.value;
    } else {
      int32_t n = 0;
      if (!edit_parse_number(args.value, &n)) return pelmo_usage_error(command, "not a record number", args.value);
      numbers.push_back(n);
    }
  }
  if (!path) return pelmo_usage_error(command, "no database named", nullptr);
  if (numbers.empty()) return pelmo_usage_error(command, "no record named", nullptr);

  EditDb db;
  if (int status = edit_open(&db, command, path, false, wait)) return status;
  for (int32_t n : numbers)
    if (int status = edit_check_file_record(&db, n)) return edit_close(&db, status);
  for (int32_t n : numbers) {
    EditRecord was, now;
    if (int status = edit_read(&db, n, was)) return edit_close(&db, status);
    std::memcpy(now, was, sizeof now);
    now[0] = flag;
    if (int status = edit_write(&db, n, was, now)) return edit_close(&db, status);
  }
  return edit_close(&db, PELMO_OK);
}

}  // namespace

int pelmo_mark(int argc, char** argv) { return set_flags("mark", PELMO_MARK_USAGE, argc, argv, '*'); }
int pelmo_unmark(int argc, char** argv) { return set_flags("unmark", PELMO_UNMARK_USAGE, argc, argv, ' '); }

// pelmo mark and pelmo unmark: the deletion flag of file records, '*' or a
// space, and nothing else.
#include <cstring>
#include <string>
#include <vector>

#include "pelmo/cli/commands.h"
#include "pelmo/cli/options.h"
#include "pelmo/edit/record_edit.h"

namespace {

// The identifier that args.next() returns for --wait; mark and unmark share the one option table.
enum { MARK_WAIT };

// Both commands' options.
const PelmoOption MARK_OPTIONS[] = {pelmo_wait_option(MARK_WAIT, nullptr)};

}  // namespace

const PelmoUsage PELMO_MARK_USAGE = {
    "usage: pelmo mark [--wait SECONDS] DB.DBF RECORD|FIRST-LAST...\n"
    "\n"
    "Marks file records as deleted: their deletion flag becomes *.  Nothing else\n"
    "of a record changes; a record already marked stays as it is.  The records\n"
    "stay in the table until it is packed (pelmo pack) or copied (pelmo\n"
    "compact).  RECORD is a record number as pelmo export's record column and\n"
    "pelmo check give it: 3 is the first file record; FIRST-LAST (3-10) names\n"
    "the records from FIRST to LAST.\n"
    "\n"
    "Every number is checked before anything is written: a number outside 3 to\n"
    "the record count is refused with the count, and nothing changes.  All the\n"
    "flags and the header's date are one change, made through the database's\n"
    "journal: a kill or a failure leaves every record marked or none.  A table\n"
    "that another process has open is refused as in use, unless --wait SECONDS\n"
    "waits that long for it.\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed, 2 a bad command line or a table\n"
    "that cannot be opened, 3 the table in use by another process.\n",
    MARK_OPTIONS, 0, nullptr};

const PelmoUsage PELMO_UNMARK_USAGE = {
    "usage: pelmo unmark [--wait SECONDS] DB.DBF RECORD|FIRST-LAST...\n"
    "\n"
    "Takes the deletion mark off file records: their deletion flag becomes a\n"
    "space.  Nothing else of a record changes.  RECORD is a record number (3 is\n"
    "the first file record), FIRST-LAST the records from FIRST to LAST; every\n"
    "number is checked before anything is\n"
    "written, and a number outside 3 to the record count is refused with the\n"
    "count.  --wait SECONDS waits that long for a table in use.\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed, 2 a bad command line or a table\n"
    "that cannot be opened, 3 the table in use by another process.\n",
    MARK_OPTIONS, 0, nullptr};

namespace {

// The records a RECORD argument names: a number, or FIRST-LAST.
struct Range {
  // Both ends are included, and a single number has first equal to last.
  int32_t first, last;
};

// 3 gives 3 to 3, and 3-10 gives 3 to 10; 10-3 is refused because the ends are reversed. After a
// false result *r may be partly filled and must not be used.
bool parse_range(const char* text, Range* r) {
  const char* dash = std::strchr(text, '-');
  if (!dash) {
    if (!edit_parse_number(text, &r->first)) return false;
    r->last = r->first;
    return true;
  }
  const std::string first(text, static_cast<size_t>(dash - text));
  return edit_parse_number(first.c_str(), &r->first) && edit_parse_number(dash + 1, &r->last) && r->first <= r->last;
}

// The work of both commands, which differ only in name, usage text and flag byte. The whole
// command line is read before the database is opened, so a malformed record argument is reported
// without touching the table.
int set_flags(const char* command, const PelmoUsage& usage, int argc, char** argv, unsigned char flag) {
  const char* path = nullptr;
  std::vector<Range> numbers;
  double wait = 0;
  PelmoArgs args(command, usage, argc, argv);
  for (int got; (got = args.next()) != PELMO_ARG_END;) {
    if (got == PELMO_ARG_STOP) return args.status;
    // What is neither a stop nor --wait is taken as an operand: the first is the database, the
    // rest are records. An option added to MARK_OPTIONS needs its own branch here, or its value
    // would land among the operands.
    if (got == MARK_WAIT) {
      wait = args.seconds;
    } else if (!path) {
      path = args.value;
    } else {
      Range r{};
      if (!parse_range(args.value, &r))
        return pelmo_usage_error(command, "not a record number or a range FIRST-LAST (3-10)", args.value);
      numbers.push_back(r);
    }
  }
  if (!path) return pelmo_usage_error(command, "no database named", nullptr);
  if (numbers.empty()) return pelmo_usage_error(command, "no record named", nullptr);

  EditDb db;
  if (int status = edit_open(&db, command, path, false, wait)) return status;
  // Why both ends: every record between them is a file record when they are.
  for (const Range& r : numbers) {
    // This loop finishes for every range before the first write, so a bad number in the last
    // argument is found while no flag has changed.
    if (int status = edit_check_file_record(&db, r.first)) return status;
    if (int status = edit_check_file_record(&db, r.last)) return status;
  }
  for (const Range& r : numbers) {
    for (int32_t n = r.first; n <= r.last; ++n) {
      EditRecord was, now;
      if (int status = edit_read(&db, n, was)) return status;
      // edit_write gets the record as read and as wanted, so the copy keeps was intact while now
      // takes the flag.
      std::memcpy(now, was, sizeof now);
      // The first byte of a DBF record is its deletion flag, * for deleted and a space for live;
      // the fields after it are left alone. Setting it outright, rather than toggling, makes
      // overlapping ranges such as 3-5 5-7 harmless: record 5 gets the same flag twice.
      now[0] = flag;
      if (int status = edit_write(&db, n, was, now)) return status;
    }
  }
  // The result of closing is the exit status, so a failure at this last step is reported even when
  // every write returned 0.
  return edit_close(&db, PELMO_OK);
}

}  // namespace

int pelmo_mark(int argc, char** argv) { return set_flags("mark", PELMO_MARK_USAGE, argc, argv, '*'); }
int pelmo_unmark(int argc, char** argv) { return set_flags("unmark", PELMO_UNMARK_USAGE, argc, argv, ' '); }

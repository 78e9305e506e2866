// pelmo set: change fields of one file record in place (or, with
// --captions, the captions of the five free fields in record 1).
#include <cstring>
#include <vector>

#include "pelmo/cli/commands.h"
#include "pelmo/cli/options.h"
#include "pelmo/edit/field_assign.h"
#include "pelmo/edit/record_edit.h"

namespace {

// Turns one command line into a single all-or-nothing edit of one record. The arguments are sorted
// into a path, a record number and assignments, and every usage error is returned before the
// database is opened. The record is then read into one buffer and copied to a second, the
// assignments are applied to the copy, and the pair goes to edit_write, which writes the bytes
// that differ. Each refusal comes before that write, and the change stands only through the
// closing edit_close.
enum { SET_CAPTIONS, SET_NEC_FORMS, SET_WAIT };

const PelmoOption SET_OPTIONS[] = {
    {SET_CAPTIONS, "captions", 0, PELMO_NO_VALUE, nullptr,
     "set the captions of FIELD_A to FIELD_E in record 1, the\n"
     "only record other than a file record that may be set"},
    pelmo_nec_forms_option(SET_NEC_FORMS),
    pelmo_wait_option(SET_WAIT, "wait that long for a table in use (default: refuse at once)"),
};

}  // namespace

const PelmoUsage PELMO_SET_USAGE = {
    "usage: pelmo set [--nec-forms] [--wait SECONDS] DB.DBF RECORD FIELD=VALUE...\n"
    "       pelmo set [--nec-forms] [--wait SECONDS] DB.DBF 1 --captions\n"
    "                 FIELD_A=CAPTION...\n"
    "\n"
    "Changes fields of file record RECORD (3 is the first) in place.  FIELD is\n"
    "FILENAME, FILESIZE, FILEDATE, FILETIME, FIELD_A to FIELD_E, or a caption of\n"
    "record 1 (spaces around it aside; letters in either case).  VALUE is UTF-8\n"
    "text, converted to Shift-JIS and padded with spaces to the field's width\n"
    "(an empty VALUE blanks the field); FILESIZE stands right-aligned, as pelmo\n"
    "add writes a size.  A value that does not fit is refused with the bytes it\n"
    "needs against the width, and nothing is written; so is a character that\n"
    "Shift-JIS cannot hold.  The deletion flag and the memo text are left alone\n"
    "(pelmo mark, pelmo unmark, pelmo memo --set).\n"
    "\n",
    SET_OPTIONS, 14,
    "\n"
    "A value keeps what it leaves alone of the field: one that reads as the\n"
    "field does keeps the field's bytes, and in another a character with two\n"
    "Shift-JIS codes (an IBM one from FAh up, an NEC one) takes the code the\n"
    "field gives it already; with --nec-forms no IBM code is kept.\n"
    "\n"
    "The record's changed bytes are written in one write in place, then the\n"
    "header's date; a kill leaves the old record or the new one.\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed, 2 a bad command line or a table\n"
    "that cannot be opened, 3 the table in use by another process.\n"};

int pelmo_set(int argc, char** argv) {
  const char* path = nullptr;
  const char* number = nullptr;
  bool captions = false;
  int forms = SJIS_FORMS_CP932;
  std::vector<const char*> values;
  double wait = 0;
  PelmoArgs args("set", PELMO_SET_USAGE, argc, argv);
  for (int got; (got = args.next()) != PELMO_ARG_END;) {
    switch (got) {
      case PELMO_ARG_STOP: return args.status;
      case SET_CAPTIONS: captions = true; break;
      case SET_NEC_FORMS: forms = SJIS_FORMS_NEC; break;
      case SET_WAIT: wait = args.seconds; break;
      // Operands are told apart by position alone: in "A.DBF 3 FILESIZE=12" the first fills path,
      // the second number, and whatever follows is kept unparsed until the record has been read.
      case PELMO_ARG_OPERAND:
        if (!path) {
          path = args.value;
        } else if (!number) {
          number = args.value;
        } else {
          values.push_back(args.value);
        }
        break;
    }
  }
  if (!path) return pelmo_usage_error("set", "no database named", nullptr);
  if (!number) return pelmo_usage_error("set", "no record named", nullptr);
  int32_t n = 0;
  if (!edit_parse_number(number, &n)) return pelmo_usage_error("set", "not a record number", number);
  if (values.empty()) return pelmo_usage_error("set", "no FIELD=VALUE given", nullptr);

  // The returns below need no edit_close: the destructor closes what is open and takes back
  // anything written.
  EditDb db;
  // The memo file stays closed (false), since no memo text is changed here.
  if (int status = edit_open(&db, "set", path, false, wait)) return status;
  int status = 0;
  if (captions) {
    // Record 1 ends where record 2 would begin, so an offset for record 2 beyond table_size means
    // the file is cut short inside the caption record, even when the header counts it.
    if (n != LAYOUT_CAPTION_RECORD)
      status = edit_refuse(&db, "--captions sets record 1, the caption record, not record " + std::to_string(n));
    else if (db.table.record_count < 1 || db_record_offset(&db.table, 2) > db.table_size)
      status = edit_refuse(&db, "the table has no caption record");
  } else if (n == LAYOUT_CAPTION_RECORD || n == LAYOUT_HELP_RECORD) {
    status = edit_refuse(&db, std::string("record ") + number +
                                  (n == 1 ? " is the caption record (its captions are set with --captions)"
                                          : " is the help record, which is not set") +
                                  "; the file records are 3 on");
  } else {
    status = edit_check_file_record(&db, n);
  }
  if (status) return status;

  // This needs the opened table, because a field may also be named by its caption in record 1.
  const FieldNames names = assign_names_of(&db);
  std::vector<FieldAssign> assigned;
  EditRecord was, now;
  // The bytes on disk serve twice: assign_parse consults them for the character codes a new value
  // should keep, and edit_write compares against them.
  if ((status = edit_read(&db, n, was))) return status;
  if ((status =
           assign_parse(&db, names, values, captions ? ASSIGN_CAPTIONS : ASSIGN_TEXT_FIELDS, &assigned, forms, was)))
    return status;
  // Starting from a full copy makes the flag and all unassigned fields compare equal, so they are
  // not written. Both are local arrays, so sizeof gives the whole 194 bytes.
  std::memcpy(now, was, sizeof now);
  // Byte 0 is the deletion flag; the 193-byte image that the fields lie in starts at 1.
  assign_apply(assigned, now + 1);
  // A failed write passes its status on, and edit_close then takes the edit back; with 0 it
  // commits, yet may still return PELMO_FAILED.
  return edit_close(&db, edit_write(&db, n, was, now));
}

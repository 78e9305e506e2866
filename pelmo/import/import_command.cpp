// pelmo import: the command line of the import.
#include <strings.h>

#include <cstring>
#include <string>

#include "pelmo/cli/commands.h"
#include "pelmo/cli/options.h"
#include "pelmo/import/import.h"
#include "pelmo/import/import_input.h"
#include "pelmo/import/import_update.h"
#include "pelmo/jobs/job_common.h"

namespace {

// Turns the command line of pelmo import into one ImportOptions and hands it to the run for its
// mode. These ids tie the option table to the parser: a row of IMPORT_OPTIONS carries one,
// args.next() gives it back, and the switch in pelmo_import acts on it. The loop only collects
// values; rules between options are checked after it, so the order in which the options are typed
// does not matter to them. The switch also handles PELMO_ARG_ codes, so an id must differ from
// those.
enum {
  IMPORT_NOTE,
  IMPORT_OPT_FORMAT,
  IMPORT_OPT_REPLACE,
  IMPORT_OPT_DROP_MISSING,
  IMPORT_OPT_NEW,
  IMPORT_OPT_UPDATE,
  IMPORT_OPT_ADD_NEW,
  IMPORT_OPT_ENCODING,
  IMPORT_OPT_DELIMITER,
  IMPORT_OPT_STRICT,
  IMPORT_OPT_NEC_FORMS,
  IMPORT_OPT_DRY_RUN,
  IMPORT_OPT_WAIT,
};

// A new option needs an id above, a row here and a case in pelmo_import; the switch has no
// default, so an id without a case would be passed over in silence. The IMPORT_NOTE row has no
// option name and no case: it only gives the append, which has no switch of its own, a place in
// the help.
const PelmoOption IMPORT_OPTIONS[] = {
    {IMPORT_OPT_FORMAT, "format", 0, PELMO_TEXT, "csv|jsonl|sqlite", nullptr},
    {IMPORT_NOTE, nullptr, 0, PELMO_NO_VALUE, nullptr,
     "append the rows after the last record, in their order; rows\n"
     "of an export (with their record numbers) only with --add-new",
     "(default)"},
    {IMPORT_OPT_REPLACE, "replace", 0, PELMO_NO_VALUE, nullptr,
     "the rows become the file records (records 1 and 2, the\n"
     "captions and the help record, stay); the memo file then holds\n"
     "the help text and the imported texts only.  An input without\n"
     "rows is refused (pelmo clear empties a table), and so is one\n"
     "that lacks a column (memo, deleted, a field) that holds data\n"
     "in the table, or a JSON Lines row that names its record and\n"
     "lacks such a key, with what would go"},
    {IMPORT_OPT_DROP_MISSING, "drop-missing", 0, PELMO_NO_VALUE, nullptr,
     "with --replace: the columns the input lacks, and the keys its\n"
     "rows lack, go blank (no memo text, no mark), as asked"},
    {IMPORT_OPT_NEW, "new", 0, PELMO_NO_VALUE, nullptr,
     "make DB.DBF and its memo file, which must not exist, as pelmo\n"
     "new does, with the names of the free-field columns as captions"},
    {IMPORT_OPT_UPDATE, "update", 0, PELMO_NO_VALUE, nullptr,
     "each row changes the record it was exported from (the columns\n"
     "record and stamp that pelmo export writes), and only in the\n"
     "values that differ; records no row names stay as they are.\n"
     "A row whose record was packed away, cleared, replaced or\n"
     "changed since the export is refused with its number, and so\n"
     "is a row without a record number"},
    {IMPORT_OPT_ADD_NEW, "add-new", 0, PELMO_NO_VALUE, nullptr,
     "with --update: rows without a record number become new records;\n"
     "without --replace, --new and --update: the rows of an export\n"
     "(which carry the record and stamp columns, and are refused\n"
     "without it) are appended as new records"},
    {IMPORT_OPT_ENCODING, "encoding", 0, PELMO_TEXT, "utf-8|cp932",
     "the character set of a CSV or JSON Lines FILE: UTF-8 (the default)\n"
     "or Shift-JIS (cp932, as LibreOffice on a Japanese desktop saves\n"
     "CSV); a Shift-JIS file given as UTF-8 is refused with that advice"},
    {IMPORT_OPT_DELIMITER, "delimiter", 0, PELMO_TEXT, "CHAR",
     "CSV: what stands between values: , (the default), ; or tab"},
    {IMPORT_OPT_STRICT, "strict", 0, PELMO_NO_VALUE, nullptr,
     "refuse a changed FILESIZE, FILEDATE or FILETIME that is not in\n"
     "the form pelmo add writes (without it: a warning, and the value\n"
     "is stored as given)"},
    pelmo_nec_forms_option(IMPORT_OPT_NEC_FORMS),
    {IMPORT_OPT_DRY_RUN, "dry-run", 0, PELMO_NO_VALUE, nullptr,
     "make every check and say what would be written, and write\n"
     "nothing; with --replace also the records, marked records and\n"
     "memo texts that go and come, with --update each changed value\n"
     "(record 17, FIELD_A: \"old\" -> \"new\")"},
    pelmo_wait_option(IMPORT_OPT_WAIT, "wait that long for a table in use (another program's lock)"),
};

}  // namespace

// The rules told here are carried out in pelmo_import and in the runs it calls, so text and checks
// have to change together. The brackets of the first lines, for example, mirror the checks after
// the option loop: --drop-missing stands only beside --replace, --add-new alone or beside
// --update.
const PelmoUsage PELMO_IMPORT_USAGE = {
    "usage: pelmo import DB.DBF FILE [--format csv|jsonl|sqlite]\n"
    "                    [--add-new | --replace [--drop-missing] | --new |\n"
    "                     --update [--add-new]]\n"
    "                    [--encoding utf-8|cp932] [--delimiter CHAR] [--strict]\n"
    "                    [--nec-forms] [--dry-run] [--wait SECONDS]\n"
    "\n"
    "Puts the rows of FILE into the Pelmora database DB.DBF as file records, with\n"
    "their memo texts: the other half of pelmo export, which it reads back exactly.\n"
    "FILE is CSV (RFC 4180, UTF-8, a byte order mark allowed, the first row the\n"
    "column names), JSON Lines (one object per line) or an SQLite database (its\n"
    "table \"records\"), as pelmo export writes them; - reads CSV or JSON Lines\n"
    "from standard input.  The format follows FILE's extension (.csv, .jsonl,\n"
    ".sqlite) unless --format is given.\n"
    "\n",
    IMPORT_OPTIONS, 14,
    "\n"
    "Columns are taken by name: deleted, FILENAME, FILESIZE, FILEDATE, FILETIME,\n"
    "the five free fields by their captions (trimmed) or FIELD_A .. FIELD_E, and\n"
    "memo; the columns record and stamp name the record for --update and\n"
    "--replace, and an append refuses rows that carry them unless --add-new is\n"
    "given; any other name is refused.  A missing column gives blank fields (an\n"
    "active record, an empty memo text).  Values are converted to Shift-JIS and\n"
    "padded with spaces to their field; a size given as a number, or shorter\n"
    "than its field, stands right-aligned (as pelmo add writes one).  deleted\n"
    "is *, true (any case: pandas writes True) or 1 for a marked record, empty,\n"
    "false, 0 or null for an active one.\n"
    "Every record gets a memo text; LF becomes CR LF.\n"
    "\n"
    "All or nothing: every row is checked, and a value longer than its field, a\n"
    "character without a Shift-JIS form, a cut UTF-8 sequence, a bad deleted\n"
    "value or a row of the wrong shape is listed on standard error (\"row 3,\n"
    "FILENAME: needs 14 bytes, the field holds 12\"; the first 50, then a count)\n"
    "and nothing is imported (an append writes as it checks, and cuts both\n"
    "files back).  A kill leaves the old database or the new one, never a mix.\n"
    "\n"
    "Exit status: 0 imported; 1 problems in FILE, a refused database or a failure\n"
    "(the database as it was); 2 a bad command line or a database that cannot be\n"
    "read; 3 the table in use by another process.\n"};

// Returns the exit status, either from a usage error, from the parser or from the run itself.
// Nothing here opens the database or the input; each check on the command line comes before the
// run is called.
int pelmo_import(int argc, char** argv) {
  ImportOptions o;
  const char* format = nullptr;
  bool have_input = false;
  bool replace = false, make_new = false, update = false;
  PelmoArgs args("import", PELMO_IMPORT_USAGE, argc, argv);
  for (int got; (got = args.next()) != PELMO_ARG_END;) {
    switch (got) {
      // The parser has settled the outcome itself, so its status is passed on and no import
      // starts.
      case PELMO_ARG_STOP: return args.status;
      case IMPORT_OPT_FORMAT: format = args.value; break;
      case IMPORT_OPT_REPLACE: replace = true; break;
      case IMPORT_OPT_NEW: make_new = true; break;
      case IMPORT_OPT_UPDATE: update = true; break;
      case IMPORT_OPT_ADD_NEW: o.add_new = true; break;
      case IMPORT_OPT_ENCODING:
        // Case is ignored, so CP932 and Shift_JIS are taken as well. The UTF-8 spellings below
        // need no assignment, because cp932 starts as false; they are compared only so that
        // another name is refused.
        if (strcasecmp(args.value, "cp932") == 0 || strcasecmp(args.value, "shift_jis") == 0 ||
            strcasecmp(args.value, "sjis") == 0) {
          o.cp932 = true;
        } else if (strcasecmp(args.value, "utf-8") != 0 && strcasecmp(args.value, "utf8") != 0) {
          return pelmo_usage_error("import", "--encoding takes utf-8 or cp932, not", args.value);
        }
        break;
      case IMPORT_OPT_DELIMITER:
        // A tab can be given as the word, as the character itself, or as a backslash and a t,
        // which is what '\t' in shell quotes passes on. The comparison keeps case, so TAB is
        // refused.
        if (std::strcmp(args.value, "tab") == 0 || std::strcmp(args.value, "\t") == 0 ||
            std::strcmp(args.value, "\\t") == 0) {
          o.delimiter = '\t';
        } else if (std::strcmp(args.value, ",") == 0 || std::strcmp(args.value, ";") == 0) {
          // The whole value was compared, so it is exactly one character long here; a value such
          // as ",;" goes to the error below.
          o.delimiter = args.value[0];
        } else {
          return pelmo_usage_error("import", "--delimiter takes , ; or tab, not", args.value);
        }
        break;
      case IMPORT_OPT_DROP_MISSING: o.drop_missing = true; break;
      case IMPORT_OPT_STRICT: o.strict = true; break;
      case IMPORT_OPT_NEC_FORMS: o.nec_forms = true; break;
      // Not a mode of its own: it can go with an append or with any of the three mode switches.
      case IMPORT_OPT_DRY_RUN: o.dry_run = true; break;
      case IMPORT_OPT_WAIT: o.wait_seconds = args.seconds; break;
      case PELMO_ARG_OPERAND:
        // Operands count by position, wherever options stand between them: the first is the
        // database, the second the input, a third is an error. The table is kept as a pointer, so
        // its text has to last until the run returns.
        if (!o.table) {
          o.table = args.value;
        } else if (!have_input) {
          o.input = args.value;
          // A flag of its own, because an empty name given as the operand would otherwise look
          // like no operand at all.
          have_input = true;
        } else {
          return pelmo_usage_error("import", "more than a database and a file", args.value);
        }
        break;
    }
  }
  if (!o.table) return pelmo_usage_error("import", "no database named", nullptr);
  if (!have_input) return pelmo_usage_error("import", "no file to import named (- for standard input)", nullptr);
  // The flags add up as 0 or 1, so --replace with --update gives 2 and is refused.
  if (replace + make_new + update > 1)
    return pelmo_usage_error("import", "--replace, --new and --update exclude each other", nullptr);
  if (o.add_new && (replace || make_new))
    return pelmo_usage_error("import", "--add-new goes with --update or with the append (no --replace, no --new)",
                             nullptr);
  if (o.drop_missing && !replace) return pelmo_usage_error("import", "--drop-missing goes with --replace", nullptr);
  // At most one flag is set by now, so the order of the tests does not matter; with none set the
  // mode is the append.
  o.mode = replace ? IMPORT_REPLACE : make_new ? IMPORT_NEW : update ? IMPORT_UPDATE : IMPORT_APPEND;
  // A given format goes before the name, so data.txt with --format csv is read as CSV. Unlike
  // --encoding, the names must be in lower case.
  if (format) {
    if (std::strcmp(format, "csv") == 0) {
      o.format = IMPORT_CSV;
    } else if (std::strcmp(format, "jsonl") == 0) {
      o.format = IMPORT_JSONL;
    } else if (std::strcmp(format, "sqlite") == 0) {
      o.format = IMPORT_SQLITE;
    } else {
      return pelmo_usage_error("import", "unknown format", format);
    }
  } else {
    // The -1 that ImportOptions starts with is settled here, so the run gets a definite format.
    o.format = data_format_of(o.input);
    if (o.format < 0)
      return pelmo_usage_error("import", "the format cannot be told from the name (give --format csv, jsonl or sqlite)",
                               o.input.c_str());
  }
  // An empty name with --format given gets past the checks above and is stopped here.
  if (o.input.empty()) return pelmo_usage_error("import", "an empty file name", nullptr);
  // Tested after both ways of finding the format have met, so it also catches - with --format
  // sqlite.
  if (o.input == "-" && o.format == IMPORT_SQLITE)
    return pelmo_usage_error("import", "an SQLite database cannot come from standard input", nullptr);
  // An update has its own run, which changes records in place; import_run gets the other three
  // modes from here.
  return o.mode == IMPORT_UPDATE ? import_update_run(o) : import_run(o);
}

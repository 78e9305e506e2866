// pelmo export: the command line of the export.
#include <cstring>
#include <string>

#include "pelmo/cli/commands.h"
#include "pelmo/cli/options.h"
#include "pelmo/read/export.h"

namespace {

// The ids tie each row of EXPORT_OPTIONS to its case in parse. EXPORT_NOTE has no case: it marks
// rows with neither a long nor a short name, which hold help text only. A new option needs an id
// here, a row in the table and a case in the switch.
enum {
  EXPORT_NOTE,
  EXPORT_FORMAT,
  EXPORT_OUT,
  EXPORT_NO_MEMO,
  EXPORT_DELETED,
  EXPORT_BOM,
  EXPORT_BOOL,
  EXPORT_SPREADSHEET_SAFE,
  EXPORT_STRICT,
  EXPORT_FORCE,
  EXPORT_WAIT,
};

// --format takes three rows, one for each form: the first carries the option's name and takes the
// value, the other two are notes with a label of their own. What the rows say of the default
// output name, of the format taken from OUT and of options for CSV alone is carried out in
// take_format and pelmo_export, so words and code must change together.
const PelmoOption EXPORT_OPTIONS[] = {
    {EXPORT_FORMAT, "format", 0, PELMO_TEXT, "csv|jsonl|sqlite", "RFC 4180 with a header row, rows ended by CR LF",
     "--format csv"},
    {EXPORT_NOTE, nullptr, 0, PELMO_NO_VALUE, nullptr,
     "JSON Lines, FILESIZE a number where it is one (right-\n"
     "aligned digits)",
     "--format jsonl"},
    {EXPORT_NOTE, nullptr, 0, PELMO_NO_VALUE, nullptr,
     "an SQLite database: the table \"records\" (rowid = record\n"
     "number) and the full-text index \"records_fts\" over the\n"
     "free fields and the memo text (trigram tokenizer: words\n"
     "of three characters or more); the view \"records_text\"\n"
     "(record, text) for LIKE searches of shorter words",
     "--format sqlite"},
    {EXPORT_OUT, nullptr, 'o', PELMO_TEXT, "OUT",
     "the output file (default: DB with the format's extension);\n"
     "- writes CSV or JSON Lines to standard output; without\n"
     "--format, OUT's extension (.csv, .jsonl, .sqlite) says it"},
    {EXPORT_NO_MEMO, "no-memo", 0, PELMO_NO_VALUE, nullptr, "leave the memo text out (the memo file is not read)"},
    {EXPORT_DELETED, "deleted", 0, PELMO_NO_VALUE, nullptr, "export records marked as deleted too"},
    {EXPORT_BOM, "bom", 0, PELMO_NO_VALUE, nullptr, "begin the CSV with a UTF-8 byte order mark"},
    {EXPORT_BOOL, "bool", 0, PELMO_NO_VALUE, nullptr, "CSV: the deletion mark as true or false (not * or empty)"},
    {EXPORT_SPREADSHEET_SAFE, "spreadsheet-safe", 0, PELMO_NO_VALUE, nullptr,
     "\n"
     "CSV: put ' before a value that begins with = + - @, a tab\n"
     "or CR, so a spreadsheet shows it as text, not as a formula;\n"
     "this changes the data: for viewing only"},
    {EXPORT_STRICT, "strict", 0, PELMO_NO_VALUE, nullptr, "a warning (a damaged memo) makes the exit status 1"},
    {EXPORT_FORCE, "force", 0, PELMO_NO_VALUE, nullptr, "replace an existing output file"},
    pelmo_wait_option(EXPORT_WAIT, "wait that long for a table in use"),
};

}  // namespace

const PelmoUsage PELMO_EXPORT_USAGE = {
    "usage: pelmo export DB.DBF [--format csv|jsonl|sqlite] [-o OUT] [--no-memo]\n"
    "                    [--deleted] [--bom] [--bool] [--spreadsheet-safe]\n"
    "                    [--strict] [--force] [--wait SECONDS]\n"
    "\n"
    "Writes the file records of a Pelmora table (record 3 on) in UTF-8, one row\n"
    "or object per record: the record number (record), the deletion mark,\n"
    "FILENAME, FILESIZE, FILEDATE, FILETIME, the five free fields named by the\n"
    "captions of record 1 (a blank or repeated caption gives FIELD_A .. FIELD_E)\n"
    "and the memo text (CR LF as LF).  Values lose their trailing spaces.  A\n"
    "record whose bytes would change if its value were edited or it were\n"
    "imported as a new record is named on standard error (a byte without a\n"
    "UTF-8 form, a character cut by a field boundary, a memo line end that is\n"
    "not CR LF); pelmo import --update and --replace give it back unedited.  A\n"
    "blank value (and an empty\n"
    "memo text) is an empty cell in CSV and null in JSON Lines and SQLite.\n"
    "\n",
    EXPORT_OPTIONS, 19,
    "\n"
    "The table is locked for reading (a shared open file description lock) while\n"
    "it is exported: a table that another program is writing is refused as in\n"
    "use, and no program that locks can write it meanwhile.\n"
    "\n"
    "An output file appears only when it is whole.  A damaged memo pointer or text\n"
    "gives an empty memo and a warning naming the record; a table cut short is\n"
    "exported up to its last whole record and ends with status 1.  On a terminal\n"
    "the export ends with one line on standard error: how many records it wrote,\n"
    "where, and how large the file is.\n"
    "\n"
    "Exit status: 0 done; 1 the output exists or cannot be written, the table is\n"
    "cut short, or a warning with --strict; 2 the database cannot be read or a\n"
    "bad command line; 3 the table in use by another process.\n"};

namespace {

// The command line into *o, *format (--format's value, or null) and
// *have_out (-o given).  Returns 0 or the status of a bad command line.
int parse(int argc, char** argv, ExportOptions* o, const char** format, bool* have_out) {
  PelmoArgs args("export", PELMO_EXPORT_USAGE, argc, argv);
  // Each turn stores what came with one id. Checks that need two options together wait until the
  // loop is over, in take_format and pelmo_export. A repeated --format or -o replaces the one
  // before it.
  for (int got; (got = args.next()) != PELMO_ARG_END;) {
    switch (got) {
      case PELMO_ARG_STOP: return args.status;
      case EXPORT_FORMAT: *format = args.value; break;
      case EXPORT_OUT:
        // The name and the fact that it was given are kept apart, so that an empty name after -o
        // is not taken for a missing one: pelmo_export then refuses it instead of filling in the
        // default.
        o->out = args.value;
        *have_out = true;
        break;
      case EXPORT_NO_MEMO: o->no_memo = true; break;
      case EXPORT_DELETED: o->deleted = true; break;
      case EXPORT_BOM: o->bom = true; break;
      case EXPORT_BOOL: o->bool_words = true; break;
      case EXPORT_SPREADSHEET_SAFE: o->spreadsheet_safe = true; break;
      case EXPORT_STRICT: o->strict = true; break;
      case EXPORT_FORCE: o->force = true; break;
      case EXPORT_WAIT: o->wait_seconds = args.seconds; break;
      case PELMO_ARG_OPERAND:
        // A table already set means an earlier operand, so A.DBF B.DBF ends the command here, with
        // B.DBF handed to the message.
        if (o->table) return pelmo_usage_error("export", "more than one database", args.value);
        o->table = args.value;
        break;
    }
  }
  if (!o->table) return pelmo_usage_error("export", "no database named", nullptr);
  return 0;
}

// o->format from --format's value, or without it from the output's name.
// Returns 0 or the status of a bad command line.
int take_format(const char* format, bool have_out, ExportOptions* o) {
  // --format wins over the name: --format csv -o list.jsonl writes CSV into list.jsonl. Without it
  // the extension decides, so -o list.jsonl alone gives EXPORT_JSONL. The values of ExportFormat
  // are those of the DATA_ constants, so the result of data_format_of is stored as it stands.
  if (!format) {
    // With neither option the format becomes -1, which ends in the same error as a name that tells
    // no format.
    o->format = have_out ? data_format_of(o->out) : -1;
    if (o->format < 0)
      return pelmo_usage_error(
          "export", "--format csv, jsonl or sqlite is required (or -o with .csv, .jsonl or .sqlite)", nullptr);
  } else if (std::strcmp(format, "csv") == 0) {
    o->format = EXPORT_CSV;
  } else if (std::strcmp(format, "jsonl") == 0) {
    o->format = EXPORT_JSONL;
  } else if (std::strcmp(format, "sqlite") == 0) {
    o->format = EXPORT_SQLITE;
  } else {
    // The names are compared byte for byte, so "CSV" in capitals ends here too.
    return pelmo_usage_error("export", "unknown format", format);
  }
  return 0;
}

}  // namespace

int pelmo_export(int argc, char** argv) {
  ExportOptions o;
  const char* format = nullptr;
  bool have_out = false;
  // A status of 0 means go on; any other is the command's exit status. parse must be through the
  // whole command line first, since take_format needs both --format and the output name.
  if (int status = parse(argc, argv, &o, &format, &have_out)) return status;
  if (int status = take_format(format, have_out, &o)) return status;
  // These checks need the final format, which may have come from the extension: -o list.jsonl
  // --bom is refused although no --format was given.
  if (o.format != EXPORT_CSV) {
    if (o.bom) return pelmo_usage_error("export", "--bom is for --format csv", nullptr);
    if (o.spreadsheet_safe) return pelmo_usage_error("export", "--spreadsheet-safe is for --format csv", nullptr);
    if (o.bool_words)
      return pelmo_usage_error("export", "--bool is for --format csv (JSON Lines and SQLite have true/false and 0/1)",
                               nullptr);
  }
  // The default name gets its extension from o.format, so this has to follow take_format. Without
  // -o, getting this far means that --format was given.
  if (!have_out) o.out = export_default_out(o.table, o.format);
  // Tested once the default is filled in, so it covers whichever name the export will use.
  if (o.out.empty()) return pelmo_usage_error("export", "an empty output name", nullptr);
  // SQLite opens its database by path and reads and writes it in place, which a stream does not
  // allow. For CSV and JSON Lines the "-" goes on to export_run.
  if (o.out == "-" && o.format == EXPORT_SQLITE) {
    return pelmo_usage_error("export", "an SQLite database cannot go to standard output", nullptr);
  }
  return export_run(o);
}

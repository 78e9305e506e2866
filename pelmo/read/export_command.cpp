// pelmo export: the command line of the export.
#include <cstring>
#include <string>

#include "pelmo/cli/commands.h"
#include "pelmo/read/export.h"

const char PELMO_EXPORT_USAGE[] =
    "usage: pelmo export DB.DBF [--format csv|jsonl|sqlite] [-o OUT] [--no-memo]\n"
    "                    [--deleted] [--bom] [--bool] [--spreadsheet-safe]\n"
    "                    [--strict] [--force] [--wait SECONDS]\n"
    "\n"
    "Writes the file records of a Pelmora table (record 3 on) in UTF-8, one row\n"
    "or object per record: the record number (record), the deletion mark,\n"
    "FILENAME, FILESIZE, FILEDATE, FILETIME, the five free fields named by the\n"
    "captions of record 1 (a blank or repeated caption gives FIELD_A .. FIELD_E)\n"
    "and the memo text (CR LF as LF).  Values lose their trailing spaces.  A\n"
    "record whose bytes pelmo import could not give back exactly is named on\n"
    "standard error (a byte without a UTF-8 form, a character cut by a field\n"
    "boundary, a memo line end that is not CR LF).  A blank value (and an empty\n"
    "memo text) is an empty cell in CSV and null in JSON Lines and SQLite.\n"
    "\n"
    "  --format csv     RFC 4180 with a header row, rows ended by CR LF\n"
    "  --format jsonl   JSON Lines, FILESIZE a number where it is one (right-\n"
    "                   aligned digits)\n"
    "  --format sqlite  an SQLite database: the table \"records\" (rowid = record\n"
    "                   number) and the full-text index \"records_fts\" over the\n"
    "                   free fields and the memo text (trigram tokenizer: words\n"
    "                   of three characters or more); the view \"records_text\"\n"
    "                   (record, text) for LIKE searches of shorter words\n"
    "  -o OUT           the output file (default: DB with the format's extension);\n"
    "                   - writes CSV or JSON Lines to standard output; without\n"
    "                   --format, OUT's extension (.csv, .jsonl, .sqlite) says it\n"
    "  --no-memo        leave the memo text out (the memo file is not read)\n"
    "  --deleted        export records marked as deleted too\n"
    "  --bom            begin the CSV with a UTF-8 byte order mark\n"
    "  --bool           CSV: the deletion mark as true or false (not * or empty)\n"
    "  --spreadsheet-safe\n"
    "                   CSV: put ' before a value that begins with = + - @, a tab\n"
    "                   or CR, so a spreadsheet shows it as text, not as a formula;\n"
    "                   this changes the data: for viewing only\n"
    "  --strict         a warning (a damaged memo) makes the exit status 1\n"
    "  --force          replace an existing output file\n"
    "  --wait SECONDS   wait that long for a table in use\n"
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
    "Exit status: 0 done; 1 the output exists, cannot be written, the table is in\n"
    "use or cut short, or a warning with --strict; 2 the database cannot be read\n"
    "or a bad command line.\n";

namespace {

// The options that are a word alone, and what each one sets.
struct FlagOption {
  const char* word;
  bool ExportOptions::*flag;
};
const FlagOption FLAG_OPTIONS[] = {
    {"--no-memo", &ExportOptions::no_memo},
    {"--deleted", &ExportOptions::deleted},
    {"--bom", &ExportOptions::bom},
    {"--force", &ExportOptions::force},
    {"--strict", &ExportOptions::strict},
    {"--spreadsheet-safe", &ExportOptions::spreadsheet_safe},
    {"--bool", &ExportOptions::bool_words},
};

bool take_flag(const char* a, ExportOptions* o) {
  for (const FlagOption& f : FLAG_OPTIONS) {
    if (std::strcmp(a, f.word) == 0) {
      o->*f.flag = true;
      return true;
    }
  }
  return false;
}

// The command line into *o, *format (--format's value, or null) and
// *have_out (-o given).  Returns 0 or the status of a bad command line.
int parse(int argc, char** argv, ExportOptions* o, const char** format, bool* have_out) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (take_flag(a, o)) continue;
    if (std::strcmp(a, "--format") == 0 || std::strcmp(a, "-o") == 0) {
      if (i + 1 >= argc) return pelmo_usage_error("export", "missing value for", a);
      if (a[1] == 'o') {
        o->out = argv[++i];
        *have_out = true;
      } else {
        *format = argv[++i];
      }
    } else if (std::strncmp(a, "--format=", 9) == 0) {
      *format = a + 9;
    } else if (std::strcmp(a, "--wait") == 0) {
      if (int status = pelmo_wait_value("export", i + 1 < argc ? argv[++i] : nullptr, &o->wait_seconds)) return status;
    } else if (std::strncmp(a, "--wait=", 7) == 0) {
      if (int status = pelmo_wait_value("export", a + 7, &o->wait_seconds)) return status;
    } else if (a[0] == '-' && a[1] != '\0') {
      return pelmo_usage_error("export", "unknown option", a);
    } else if (o->table) {
      return pelmo_usage_error("export", "more than one database", a);
    } else {
      o->table = a;
    }
  }
  if (!o->table) return pelmo_usage_error("export", "no database named", nullptr);
  return 0;
}

// o->format from --format's value, or without it from the output's name.
// Returns 0 or the status of a bad command line.
int take_format(const char* format, bool have_out, ExportOptions* o) {
  if (!format) {
    o->format = have_out ? data_format_of(o->out) : -1;
    if (o->format < 0)
      return pelmo_usage_error("export", "--format csv, jsonl or sqlite is required (or -o with .csv, .jsonl or .sqlite)",
                               nullptr);
  } else if (std::strcmp(format, "csv") == 0) {
    o->format = EXPORT_CSV;
  } else if (std::strcmp(format, "jsonl") == 0) {
    o->format = EXPORT_JSONL;
  } else if (std::strcmp(format, "sqlite") == 0) {
    o->format = EXPORT_SQLITE;
  } else {
    return pelmo_usage_error("export", "unknown format", format);
  }
  return 0;
}

}  // namespace

int pelmo_export(int argc, char** argv) {
  ExportOptions o;
  const char* format = nullptr;
  bool have_out = false;
  if (int status = parse(argc, argv, &o, &format, &have_out)) return status;
  if (int status = take_format(format, have_out, &o)) return status;
  if (o.format != EXPORT_CSV) {
    if (o.bom) return pelmo_usage_error("export", "--bom is for --format csv", nullptr);
    if (o.spreadsheet_safe) return pelmo_usage_error("export", "--spreadsheet-safe is for --format csv", nullptr);
    if (o.bool_words) return pelmo_usage_error("export", "--bool is for --format csv (JSON Lines and SQLite have true/false and 0/1)", nullptr);
  }
  if (!have_out) o.out = export_default_out(o.table, o.format);
  if (o.out.empty()) return pelmo_usage_error("export", "an empty output name", nullptr);
  if (o.out == "-" && o.format == EXPORT_SQLITE) {
    return pelmo_usage_error("export", "an SQLite database cannot go to standard output", nullptr);
  }
  return export_run(o);
}

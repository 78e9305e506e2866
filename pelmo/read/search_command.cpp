// pelmo search: the command line of the search.
#include <cstring>
#include <string>

#include "host/charset.h"
#include "pelmo/cli/commands.h"
#include "pelmo/read/search.h"
#include "pelmo/read/text_match.h"

const char PELMO_SEARCH_USAGE[] =
    "usage: pelmo search DB.DBF TEXT [--field NAME]... [--memo-only] [--json]\n"
    "                    [--deleted] [--fold-width] [--wait SECONDS]\n"
    "\n"
    "Finds TEXT in the file records of a Pelmora table (record 3 on): in the nine\n"
    "text fields and in the memo texts.  Prints one line per field and per memo\n"
    "line that holds it, in record order: RECORD:FIELD:VALUE for a field,\n"
    "RECORD:memo:LINE:TEXT for a line of a memo text (LINE counts from 1), in\n"
    "UTF-8.  TEXT may be one character or more; it is matched by whole\n"
    "Shift-JIS characters (a \\ never matches the second byte of a double-byte\n"
    "character such as 83h 5Ch), ASCII letters without regard to case, and within\n"
    "one line of a memo text.\n"
    "\n"
    "  --field NAME   search this field only (FILENAME .. FIELD_E, a caption of\n"
    "                 record 1, or memo); may be given more than once\n"
    "  --memo-only    search the memo texts only\n"
    "  --json         one JSON object a line: record, field, line (memo only), text\n"
    "  --deleted      search records marked as deleted too\n"
    "  --fold-width   full-width letters and digits match their ASCII forms\n"
    "  --wait SECONDS wait that long for a table in use (else: status 2 at once)\n"
    "  --             the next argument is TEXT, even when it begins with -\n"
    "\n"
    "Both files are opened for reading only; nothing is written to them.\n"
    "\n"
    "Exit status: 0 something was found, 1 nothing was found, 2 a bad command line,\n"
    "a database that cannot be read or a table in use by a writer.\n";

int pelmo_search(int argc, char** argv) {
  SearchOptions o;
  const char* text = nullptr;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!options_end && std::strcmp(a, "--") == 0) {
      options_end = true;
    } else if (!options_end && std::strcmp(a, "--field") == 0) {
      if (i + 1 >= argc) return pelmo_usage_error("search", "missing value for", a);
      o.fields.push_back(argv[++i]);
    } else if (!options_end && std::strncmp(a, "--field=", 8) == 0) {
      o.fields.push_back(a + 8);
    } else if (!options_end && std::strcmp(a, "--wait") == 0) {
      if (int status = pelmo_wait_value("search", i + 1 < argc ? argv[++i] : nullptr, &o.wait_seconds)) return status;
    } else if (!options_end && std::strncmp(a, "--wait=", 7) == 0) {
      if (int status = pelmo_wait_value("search", a + 7, &o.wait_seconds)) return status;
    } else if (!options_end && std::strcmp(a, "--memo-only") == 0) {
      o.memo_only = true;
    } else if (!options_end && std::strcmp(a, "--json") == 0) {
      o.json = true;
    } else if (!options_end && std::strcmp(a, "--deleted") == 0) {
      o.deleted = true;
    } else if (!options_end && std::strcmp(a, "--fold-width") == 0) {
      o.fold_width = true;
    } else if (!options_end && a[0] == '-' && a[1] != '\0') {
      return pelmo_usage_error("search", "unknown option", a);
    } else if (!o.table) {
      o.table = a;
    } else if (!text) {
      text = a;
    } else {
      return pelmo_usage_error("search", "more than a database and a TEXT", a);
    }
  }
  if (!o.table) return pelmo_usage_error("search", "no database named", nullptr);
  if (!text) return pelmo_usage_error("search", "no TEXT to search for", nullptr);
  if (text[0] == '\0') return pelmo_usage_error("search", "an empty TEXT", nullptr);
  if (o.memo_only && !o.fields.empty()) return pelmo_usage_error("search", "--memo-only with --field", nullptr);
  if (std::strchr(text, '\x1A')) {
    return pelmo_usage_error("search", "TEXT holds the byte 1Ah, which ends every memo text and is in no field", nullptr);
  }
  if (std::strpbrk(text, "\r\n")) {
    return pelmo_usage_error("search", "TEXT holds a line break (a match lies within one line)", nullptr);
  }
  if (!locale_to_sjis(text, std::strlen(text), &o.word) || text_has_cut_char(o.word)) {
    return pelmo_usage_error("search", "TEXT has a character without a Shift-JIS form, which no record can hold", text);
  }
  return search_run(o);
}

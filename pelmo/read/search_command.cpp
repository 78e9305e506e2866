// pelmo search: the command line of the search.
#include <cstring>
#include <string>

#include "host/charset.h"
#include "pelmo/cli/commands.h"
#include "pelmo/cli/options.h"
#include "pelmo/read/search.h"
#include "pelmo/read/text_match.h"

namespace {

// Turns the arguments of pelmo search into a SearchOptions and hands it to search_run, whose exit
// status becomes the command's. The ids listed first tie the option table to the switch in
// pelmo_search, and the usage text takes in the same table. Arguments are gathered in one loop,
// then checked together, and TEXT is converted to Shift-JIS last, so a bad command line ends
// before the table is opened.
enum { SEARCH_NOTE, SEARCH_FIELD, SEARCH_MEMO_ONLY, SEARCH_JSON, SEARCH_DELETED, SEARCH_FOLD_WIDTH, SEARCH_WAIT };

// A new option needs an id, a row here and a case in pelmo_search. The SEARCH_NOTE row has a null
// name and no case there: it only adds a line to the help.
const PelmoOption SEARCH_OPTIONS[] = {
    {SEARCH_FIELD, "field", 0, PELMO_TEXT, "NAME",
     "search this field only (FILENAME .. FIELD_E, a caption of\n"
     "record 1, or memo); may be given more than once"},
    {SEARCH_MEMO_ONLY, "memo-only", 0, PELMO_NO_VALUE, nullptr, "search the memo texts only"},
    {SEARCH_JSON, "json", 0, PELMO_NO_VALUE, nullptr, "one JSON object a line: record, field, line (memo only), text"},
    {SEARCH_DELETED, "deleted", 0, PELMO_NO_VALUE, nullptr, "search records marked as deleted too"},
    {SEARCH_FOLD_WIDTH, "fold-width", 0, PELMO_NO_VALUE, nullptr,
     "full-width letters and digits match their ASCII forms"},
    pelmo_wait_option(SEARCH_WAIT, "wait that long for a table in use (else: status 3 at once)"),
    {SEARCH_NOTE, nullptr, 0, PELMO_NO_VALUE, nullptr, "the next argument is TEXT, even when it begins with -", "--"},
};

}  // namespace

// The output form and exit statuses described here are decided in search.cpp, and nothing ties the
// two together: change both.
const PelmoUsage PELMO_SEARCH_USAGE = {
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
    "\n",
    SEARCH_OPTIONS, 17,
    "\n"
    "Both files are opened for reading only; nothing is written to them.\n"
    "\n"
    "Exit status: 0 something was found, 1 nothing was found, 2 a bad command line\n"
    "or a database that cannot be read, 3 the table in use by a writer.\n"};

int pelmo_search(int argc, char** argv) {
  SearchOptions o;
  const char* text = nullptr;
  PelmoArgs args("search", PELMO_SEARCH_USAGE, argc, argv);
  for (int got; (got = args.next()) != PELMO_ARG_END;) {
    switch (got) {
      case PELMO_ARG_STOP: return args.status;
      // Names are not checked here, since captions come from record 1; choose_parts resolves them
      // once the table is open.
      case SEARCH_FIELD: o.fields.push_back(args.value); break;
      case SEARCH_MEMO_ONLY: o.memo_only = true; break;
      case SEARCH_JSON: o.json = true; break;
      case SEARCH_DELETED: o.deleted = true; break;
      case SEARCH_FOLD_WIDTH: o.fold_width = true; break;
      case SEARCH_WAIT: o.wait_seconds = args.seconds; break;
      case PELMO_ARG_OPERAND:
        // Operands count by position, wherever options stand between them. The tests are for null,
        // so an empty second operand still counts as TEXT and is refused after the loop.
        if (!o.table) {
          o.table = args.value;
        } else if (!text) {
          text = args.value;
        } else {
          return pelmo_usage_error("search", "more than a database and a TEXT", args.value);
        }
        break;
    }
  }
  if (!o.table) return pelmo_usage_error("search", "no database named", nullptr);
  if (!text) return pelmo_usage_error("search", "no TEXT to search for", nullptr);
  if (text[0] == '\0') return pelmo_usage_error("search", "an empty TEXT", nullptr);
  // Together they would widen the search: choose_parts adds each named field to the memo.
  if (o.memo_only && !o.fields.empty()) return pelmo_usage_error("search", "--memo-only with --field", nullptr);
  if (std::strchr(text, '\x1A')) {
    return pelmo_usage_error("search", "TEXT holds the byte 1Ah, which ends every memo text and is in no field",
                             nullptr);
  }
  // search_text looks for the line's end only after the match, so a word with a break would print
  // two lines as one.
  if (std::strpbrk(text, "\r\n")) {
    return pelmo_usage_error("search", "TEXT holds a line break (a match lies within one line)", nullptr);
  }
  // The order matters: o.word is filled by the conversion, and only then can it be tested for a
  // cut character.
  if (!locale_to_sjis(text, std::strlen(text), &o.word) || text_has_cut_char(o.word)) {
    return pelmo_usage_error("search", "TEXT has a character without a Shift-JIS form, which no record can hold", text);
  }
  return search_run(o);
}

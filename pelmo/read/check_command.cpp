// pelmo check: the report of check_database as text or as one JSON object.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "pelmo/read/check.h"
#include "pelmo/cli/commands.h"
#include "pelmo/cli/json.h"
#include "pelmo/cli/options.h"

namespace {

// Turns one command line into one run of check_database and prints what came back. The status it
// returns steers everything after: which message goes out, whether a report is printed and which
// exit status the process gets. Plain text is printed only for a database that could be read,
// while the JSON object is printed for every status, so a script finds something to parse after a
// failed check too. Both printers take their wording from check_problem_text and share field_name.
enum { CHECK_JSON, CHECK_WAIT };

const PelmoOption CHECK_OPTIONS[] = {
    {CHECK_JSON, "json", 0, PELMO_NO_VALUE, nullptr,
     "one JSON object: summary and the list of problems (kind,\nrecord, field, message)"},
    pelmo_wait_option(CHECK_WAIT, "wait that long for a table in use"),
};

}  // namespace

const PelmoUsage PELMO_CHECK_USAGE = {
    "usage: pelmo check DB.DBF [--json] [--wait SECONDS]\n"
    "\n"
    "Checks a Pelmora database and reports every problem with its record number:\n"
    "the table header (version byte, record count against the file size, header\n"
    "length against the field descriptors, record length 194 and the ten fields),\n"
    "the end mark and bytes after it, deletion flags other than a space and *, the\n"
    "caption and help records, every SOURCELIST that is blank, not a number, 0,\n"
    "past the memo file's next block, inside another text, shared by two records\n"
    "or whose text has no end mark, the memo file's header against its size, and\n"
    "invalid Shift-JIS in the text fields.  Then a summary: active and deleted\n"
    "records, memo bytes and the bytes a compacting copy would free.\n"
    "\n"
    "Both files are opened for reading only; nothing is written to them.  The\n"
    "table is locked for reading (a shared open file description lock) while it\n"
    "is checked: a table that another program is writing is refused as in use.\n"
    "\n",
    CHECK_OPTIONS, 18,
    "\n"
    "Exit status: 0 sound, 1 problems found, 2 the database cannot be read or a\n"
    "bad command line, 3 the table is in use by another process (with --json the\n"
    "object says \"in use\").\n"};

namespace {

// Null for an index outside the layout, such as -1; both printers take that as a problem tied to
// no field.
const char* field_name(int field) {
  return field >= 0 && field < LAYOUT_FIELD_COUNT ? LAYOUT_FIELDS[field].name : nullptr;
}

// The verdict comes last, after the problems and the summary, so it stays in view below a long
// list.
void print_text(const char* path, const CheckReport& r) {
  for (const CheckProblem& p : r.problems) {
    // Record numbers start at 1, and 0 marks a problem of a file as a whole. Record 7 with a field
    // gives "record 7, " and the field's name.
    std::string where = p.record > 0 ? "record " + std::to_string(p.record) : std::string("table");
    if (p.record == 0 && p.kind == CHECK_MEMO_HEADER) where = "memo file";
    if (const char* f = field_name(p.field)) where += std::string(", ") + f;
    std::printf("%s: %s\n", where.c_str(), check_problem_text(p).c_str());
  }
  if (r.unlisted > 0) std::printf("... and %" PRId64 " more problems not listed\n", r.unlisted);
  const CheckSummary& s = r.summary;
  std::printf("records: %" PRId64 " (%" PRId64 " active, %" PRId64 " deleted)\n", s.records, s.active, s.deleted);
  std::printf("memo file: %" PRId64 " bytes\n", s.memo_bytes);
  // The sign carries the direction: 1024 is printed as bytes freed, -512 as growth by 512, and 0
  // counts as freeing nothing.
  if (s.compact_frees >= 0) {
    std::printf("a compacting copy would free: %" PRId64 " bytes\n", s.compact_frees);
  } else {
    // Why the memo file: the copied table holds fewer records under the same
    // header; what grows is the memo file (a text that ends on a block's last
    // byte takes one block more, a shared text is stored once per record).
    std::printf("a compacting copy would grow the memo file by %" PRId64 " bytes\n", -s.compact_frees);
  }
  // The list may hold only part of what was found, so the verdict adds the rest: 200 listed and 35
  // unlisted make 235.
  const int64_t total = static_cast<int64_t>(r.problems.size()) + r.unlisted;
  // Tested before the total, so that a table of another kind is never called sound, even with no
  // problem counted.
  if (!r.not_pelmora.empty()) {
    std::printf("%s: is no Pelmora table: %s\n", path, r.not_pelmora.c_str());
  } else if (total == 0) {
    std::printf("%s: sound\n", path);
  } else {
    std::printf("%s: %" PRId64 " problem%s found\n", path, total, total == 1 ? "" : "s");
  }
}

// The caller's report is used only when the status says the database was read, and why only when
// it says the opposite.
void print_json(const char* path, const std::string& memo, const CheckReport* r, int status, const std::string& why) {
  // The same object in every case: an unreadable database has an empty
  // summary and no problems, and says why in "error".
  std::string out = "{\"table\":";
  json_string_lossy(path, &out);
  out += ",\"memo\":";
  json_string_lossy(memo.c_str(), &out);
  out += ",\"status\":";
  out += status == CHECK_SOUND      ? "\"sound\""
         : status == CHECK_PROBLEMS ? "\"problems\""
         : status == CHECK_BUSY     ? "\"in use\""
                                    : "\"unreadable\"";
  out += ",\"error\":";
  if (status == CHECK_UNREADABLE || status == CHECK_BUSY) {
    json_string_lossy(why.c_str(), &out);
  } else {
    out += "null";
  }
  out += ",\"not_pelmora\":";
  // Tested before r is looked at: for the other two statuses the report's content does not count.
  const bool read = status == CHECK_SOUND || status == CHECK_PROBLEMS;
  if (read && !r->not_pelmora.empty()) {
    json_string_lossy(r->not_pelmora.c_str(), &out);
  } else {
    out += "null";
  }
  static const CheckReport none{};
  // From here on r is valid for every status, so the summary and the loop below need no case of
  // their own.
  if (!read) r = &none;
  const CheckSummary& s = r->summary;
  // The text cannot be cut: nine numbers of at most 20 characters and 125 characters of labels
  // make 305, below 512. A new member has to keep within that.
  char summary[512];
  std::snprintf(summary, sizeof summary,
                ",\"summary\":{\"records\":%" PRId64 ",\"checked\":%" PRId64 ",\"active\":%" PRId64
                ",\"deleted\":%" PRId64 ",\"table_bytes\":%" PRId64 ",\"memo_bytes\":%" PRId64
                ",\"compact_frees\":%" PRId64 ",\"problems\":%" PRId64 ",\"unlisted\":%" PRId64 "}",
                s.records, s.checked, s.active, s.deleted, s.table_bytes, s.memo_bytes, s.compact_frees,
                static_cast<int64_t>(r->problems.size()) + r->unlisted, r->unlisted);
  out += summary;
  out += ",\"problems\":[";
  bool first = true;
  for (const CheckProblem& p : r->problems) {
    out += first ? "\n" : ",\n";
    first = false;
    out += "{\"kind\":\"";
    out += check_kind_name(p.kind);
    out += "\",\"record\":";
    // Record 0 becomes null, since no record has that number; a reader need not know the
    // convention.
    out += p.record > 0 ? std::to_string(p.record) : "null";
    out += ",\"field\":";
    if (const char* f = field_name(p.field)) {
      json_string(f, &out);
    } else {
      out += "null";
    }
    out += ",\"message\":";
    json_string(check_problem_text(p).c_str(), &out);
    out += "}";
    // Written out in pieces, so a long list does not build up in memory. The flag first stays
    // false after the clearing, so the next problem still gets its comma.
    if (out.size() > 65536) {
      std::fputs(out.c_str(), stdout);
      out.clear();
    }
  }
  out += "]}\n";
  std::fputs(out.c_str(), stdout);
}

}  // namespace

int pelmo_check(int argc, char** argv) {
  const char* path = nullptr;
  bool json = false;
  double wait = 0;
  PelmoArgs args("check", PELMO_CHECK_USAGE, argc, argv);
  for (int got; (got = args.next()) != PELMO_ARG_END;) {
    // Parsing has ended the command already, and args.status holds the exit status to pass on.
    if (got == PELMO_ARG_STOP) return args.status;
    if (got == CHECK_JSON) {
      json = true;
    } else if (got == CHECK_WAIT) {
      wait = args.seconds;
    } else if (path) {
      // Whatever is neither option is taken as a database name; a second one is refused instead of
      // replacing the first.
      return pelmo_usage_error("check", "more than one database", args.value);
    } else {
      path = args.value;
    }
  }
  if (!path) return pelmo_usage_error("check", "no database named", nullptr);
  // Static storage keeps the report off the stack; a second call in the same process would reuse
  // the same object.
  static CheckReport report;
  std::string why;
  int status = check_database(path, &report, &why, wait);
  if (status == CHECK_BUSY) {
    // Why a status of its own: a script tells "try again later" from
    // "problems found" without reading the message.
    pelmo_in_use("check", path);
  }
  // Goes to standard error with --json as well, so standard output holds nothing but the object.
  if (status == CHECK_UNREADABLE) std::fprintf(stderr, "pelmo check: %s\n", why.c_str());
  if (json) {
    print_json(path, name_memo_of(path), &report, status, why);
  } else if (status == CHECK_SOUND || status == CHECK_PROBLEMS) {
    print_text(path, report);
  }
  // Any status not named here ends as PELMO_UNUSABLE, just as print_json calls it unreadable. The
  // numbers are promised in the usage text, so the two have to change together.
  return status == CHECK_SOUND      ? PELMO_OK
         : status == CHECK_PROBLEMS ? PELMO_FAILED
         : status == CHECK_BUSY     ? PELMO_IN_USE
                                    : PELMO_UNUSABLE;
}

// pelmo repair: the changes of a repair (pelmo/repair/repair.h) as text or
// as one JSON object.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "jobs/job_codes.h"
#include "jobs/names.h"
#include "pelmo/cli/commands.h"
#include "pelmo/cli/json.h"
#include "pelmo/cli/options.h"
#include "pelmo/jobs/job_common.h"
#include "pelmo/repair/repair.h"

namespace {

// Runs one repair from the command line and reports it. pelmo_repair fills Options with parse, has
// take_names check the names, hands a RepairRequest to repair_database and then reads the
// RepairOutcome. That outcome drives the report, printed by print_json or print_text, and the exit
// status. The steps must keep this order: the request borrows strings held by the checked names,
// and both reports read the plan that the repair left in the outcome. A step that returns a
// nonzero status ends the command before any database work.
enum { REPAIR_OPT_DRY_RUN, REPAIR_OPT_OUTPUT, REPAIR_OPT_JSON, REPAIR_OPT_WAIT };

const PelmoOption REPAIR_OPTIONS[] = {
    {REPAIR_OPT_DRY_RUN, "dry-run", 0, PELMO_NO_VALUE, nullptr, "list each change with its record; nothing is written"},
    {REPAIR_OPT_OUTPUT, nullptr, 'o', PELMO_TEXT, "NEW.DBF",
     "write the repaired database as NEW.DBF and its memo file\n(new names), leaving DB.DBF as it is"},
    {REPAIR_OPT_JSON, "json", 0, PELMO_NO_VALUE, nullptr, "the report as one JSON object"},
    pelmo_wait_option(REPAIR_OPT_WAIT, "wait that long for a table in use"),
};

}  // namespace

// The exit statuses listed at the end restate what the last lines of pelmo_repair return, and the
// option names repeat REPAIR_OPTIONS, so a change in either place has to be made here too.
const PelmoUsage PELMO_REPAIR_USAGE = {
    "usage: pelmo repair DB.DBF [--dry-run] [-o NEW.DBF] [--json] [--wait SECONDS]\n"
    "\n"
    "Mends what pelmo check reports, so that check calls the database sound and\n"
    "Pelmaint's jobs take it: the table header (version, lengths, the field\n"
    "descriptors and their 0Dh, the record count and a date of day 0), records\n"
    "past the count (taken in when they are whole), the end mark and bytes after\n"
    "it, deletion flags, the caption and help records, invalid Shift-JIS in the\n"
    "text fields and their control characters (the byte becomes a space), the\n"
    "memo file's next block, and every SOURCELIST that names no text of its own:\n"
    "blank, not a number, 0 or past the memo file's end gives the record an\n"
    "empty text of its own; inside another text, shared with another record, or\n"
    "a text that has lost its end mark gives it a copy of what it showed (up to\n"
    "where the next text begins); the last text without an end mark is ended at\n"
    "the end of the memo file's data.\n"
    "\n"
    "Nothing that can be kept is lost: every record and memo text that check\n"
    "finds nothing wrong with stays byte for byte where it was, and what the\n"
    "repaired database does not hold (a record cut short, bytes after the end\n"
    "mark, a header written anew, each changed record as it was) goes into the\n"
    "kept file DB.DBF.kept beside it, which the report names.  A sound database\n"
    "is only read: nothing is written.\n"
    "\n"
    "The repaired files are built beside the old ones, checked, forced to the\n"
    "disk and renamed over them, both as one through a journal that the next\n"
    "program to open the database settles (only a file that changes is\n"
    "replaced), so a kill leaves the old database or the repaired one.  The\n"
    "table is locked for writing meanwhile; a table in use is refused unless\n"
    "--wait SECONDS waits for it.  A table of another kind is refused with the\n"
    "reason pelmo check gives.\n"
    "\n",
    REPAIR_OPTIONS, 18,
    "\n"
    "Exit status: 0 repaired, sound or listed, 1 refused or failed (the database\n"
    "as it was), 2 the database cannot be used (unreadable, its memo file\n"
    "missing, no Pelmora table, no regular file of its own name) or a bad\n"
    "command line, 3 the table in use by another process.\n"};

namespace {

// After parse returns 0 from its last line, table is set and output is either null (repair in
// place) or a name that is not empty. Later code tests output only for null.
struct Options {
  const char* table = nullptr;
  const char* output = nullptr;
  bool dry_run = false, json = false;
  double wait = 0;
};

// 0, or the status of the usage error printed (or of --help).
int parse(int argc, char** argv, Options* o) {
  PelmoArgs args("repair", PELMO_REPAIR_USAGE, argc, argv);
  for (int got; (got = args.next()) != PELMO_ARG_END;) {
    switch (got) {
      case PELMO_ARG_STOP: return args.status;
      case REPAIR_OPT_DRY_RUN: o->dry_run = true; break;
      case REPAIR_OPT_OUTPUT: o->output = args.value; break;
      case REPAIR_OPT_JSON: o->json = true; break;
      case REPAIR_OPT_WAIT: o->wait = args.seconds; break;
      default:
        // The first plain argument becomes the database; a second one is refused rather than
        // replacing it, so "repair A.DBF B.DBF" touches neither.
        if (o->table) return pelmo_usage_error("repair", "more than one database", args.value);
        o->table = args.value;
        break;
    }
  }
  if (!o->table) return pelmo_usage_error("repair", "no database named", nullptr);
  // An empty name is still a non-null pointer, so without this test it would count as a second
  // name in take_names.
  if (o->output && o->output[0] == '\0') return pelmo_usage_error("repair", "-o needs the new table's name", nullptr);
  return 0;
}

// The names as the jobs take them, and their checks: the table an existing
// one, the new table (with -o) a name that is free with its memo name.
// 0, or the status after the refusal printed.
int take_names(const Options& o, PelmoJobNames* names) {
  // Index 0 is the old table and index 1 the new one. The same index goes to pelmo_job_refused to
  // say which name a refusal concerns; without -o the second entry is null and is not counted.
  names->count = o.output ? 2 : 1;
  names->given[0] = o.table;
  names->given[1] = o.output;
  names->wait_seconds = o.wait;
  if (int status = pelmo_job_take_names("repair", names)) return status;
  if (int code = job_check_table_name(names->name[0].c_str(), JOB_NAME_EXISTING))
    return pelmo_job_refused("repair", *names, 0, code);
  if (o.output) {
    int code = job_check_table_name(names->name[1].c_str(), JOB_NAME_NEW);
    // The memo name is looked at only once the table name has passed, so a single refusal is
    // printed, the table's first.
    if (code == JOB_OK) code = job_check_memo_free(names->name[1].c_str());
    if (code != JOB_OK) return pelmo_job_refused("repair", *names, 1, code);
  }
  return 0;
}

// The plan uses field -1 for a change that concerns no single field. That, like any index outside
// the layout, gives null, which the callers turn into no field name or a JSON null.
const char* field_name(int field) {
  return field >= 0 && field < LAYOUT_FIELD_COUNT ? LAYOUT_FIELDS[field].name : nullptr;
}

std::string where(const RepairChange& c) {
  // Record numbers start at 1, and 0 marks a change to the file as a whole. Record 12 with a field
  // gives "record 12, " and the field's name; record 0 gives "memo file" for CHECK_MEMO_HEADER and
  // "table" for other kinds.
  std::string w = c.record > 0                  ? "record " + std::to_string(c.record)
                  : c.kind == CHECK_MEMO_HEADER ? "memo file"
                                                : "table";
  if (const char* f = field_name(c.field)) w += std::string(", ") + f;
  return w;
}

std::string count_text(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void print_text(const Options& o, const RepairOutcome& out) {
  for (const RepairChange& c : out.plan.changes)
    std::printf("%s: %s\n", where(c).c_str(), repair_change_text(c).c_str());
  const std::string changes = count_text(out.plan.changes.size(), "change", "changes");
  // The kept file is named after the database that receives the repair: the -o name when given,
  // otherwise the table. With an empty suffix this would be just the table's own name, so it is
  // printed only after the suffix is tested below.
  const std::string kept = o.output ? std::string(o.output) + out.kept_suffix : std::string(o.table) + out.kept_suffix;
  switch (out.status) {
    case REPAIR_SOUND:
      if (o.output) {
        std::printf("%s: sound, nothing to repair; copied to %s\n", o.table, o.output);
      } else {
        std::printf("%s: sound, nothing to repair\n", o.table);
      }
      break;
    case REPAIR_LISTED:
      // A dry run has no kept file to name, so the plan's list of kept pieces tells whether a
      // repair would leave one.
      std::printf("%s: %s would be made%s; nothing was written\n", o.table, changes.c_str(),
                  out.plan.kept.empty() ? "" : ", with a kept file beside it");
      break;
    case REPAIR_DONE:
      std::printf("%s: repaired, %s%s%s", o.table, changes.c_str(), o.output ? " into " : "", o.output ? o.output : "");
      if (!out.kept_suffix.empty()) {
        std::printf("; what the repaired database does not hold is in %s (%" PRId64 " bytes)", kept.c_str(),
                    out.plan.kept_bytes);
      }
      std::printf("\n");
      break;
    default: break;
  }
}

const char* status_name(int status) {
  switch (status) {
    case REPAIR_SOUND: return "sound";
    case REPAIR_DONE: return "repaired";
    case REPAIR_LISTED: return "dry-run";
    case REPAIR_REFUSED: return "refused";
    case REPAIR_UNUSABLE: return "unusable";
    default: return "failed";
  }
}

// Builds the object by hand, key by key, with each absent value written as null so that the set of
// keys stays the same for every status. ran is true only for the statuses sound, repaired and
// dry-run.
void print_json(const Options& o, const RepairOutcome& out, bool ran) {
  std::string s = "{\"table\":";
  json_string_lossy(o.table, &s);
  s += ",\"memo\":";
  // This is the memo name belonging to the old table, even when -o sends the repair to a new one.
  json_string_lossy(name_memo_of(o.table).c_str(), &s);
  s += ",\"output\":";
  if (o.output) {
    json_string_lossy(o.output, &s);
  } else {
    s += "null";
  }
  s += ",\"status\":\"";
  // in_use is tested ahead of the status, as a table in use has no name of its own in status_name.
  s += out.in_use ? "in use" : status_name(out.status);
  s += "\",\"error\":";
  // A run that did not succeed gets a string here even if why is empty, so a null error implies
  // success.
  if (!ran || !out.why.empty()) {
    json_string_lossy(out.why.c_str(), &s);
  } else {
    s += "null";
  }
  s += ",\"not_pelmora\":";
  if (!out.not_pelmora.empty()) {
    json_string_lossy(out.not_pelmora.c_str(), &s);
  } else {
    s += "null";
  }
  s += ",\"kept\":";
  if (!out.kept_suffix.empty()) {
    json_string_lossy((std::string(o.output ? o.output : o.table) + out.kept_suffix).c_str(), &s);
  } else {
    s += "null";
  }
  s += ",\"kept_bytes\":" + std::to_string(out.plan.kept.empty() ? 0 : out.plan.kept_bytes);
  s += ",\"changes\":[";
  bool first = true;
  for (const RepairChange& c : out.plan.changes) {
    // The separator goes before each change, not after it, so the last one has no trailing comma:
    // two changes give a newline, the first object, a comma and newline, then the second.
    s += first ? "\n" : ",\n";
    first = false;
    s += "{\"kind\":\"";
    s += repair_kind_name(c.kind);
    s += "\",\"record\":";
    s += c.record > 0 ? std::to_string(c.record) : "null";
    s += ",\"field\":";
    if (const char* f = field_name(c.field)) {
      json_string(f, &s);
    } else {
      s += "null";
    }
    s += ",\"message\":";
    json_string(repair_change_text(c).c_str(), &s);
    s += "}";
    // Long lists are written out in pieces, so the string holds little more than 65536 bytes plus
    // one change. The comma depends on first and not on s being empty, because s is also empty
    // right after a piece is written.
    if (s.size() > 65536) {
      std::fputs(s.c_str(), stdout);
      s.clear();
    }
  }
  s += "]}\n";
  std::fputs(s.c_str(), stdout);
}

}  // namespace

int pelmo_repair(int argc, char** argv) {
  Options o;
  if (int status = parse(argc, argv, &o)) return status;
  PelmoJobNames names;
  if (int status = take_names(o, &names)) return status;
  RepairRequest rq;
  // The request holds bare pointers into the strings of names, so names must stay alive and
  // unchanged until repair_database returns.
  rq.name = names.name[0].c_str();
  rq.given = o.table;
  rq.output = o.output ? names.name[1].c_str() : nullptr;
  rq.dry_run = o.dry_run;
  rq.wait_seconds = o.wait;
  // Being static, the outcome stays off the stack, but it also keeps its contents if this function
  // is called again in the same process.
  static RepairOutcome out;
  repair_database(rq, &out);
  const bool done = out.status == REPAIR_SOUND || out.status == REPAIR_DONE || out.status == REPAIR_LISTED;
  if (out.in_use) {
    pelmo_in_use("repair", o.table);
  } else if (!done) {
    // The reason goes to stderr, apart from the JSON object on stdout, which carries it as well
    // under "error".
    std::fprintf(stderr, "pelmo repair: %s: %s\n", o.table, out.why.c_str());
  }
  // With --json a failed repair is reported too, while the text report needs a successful one. Bad
  // arguments and refused names have already returned above, so they produce no JSON object.
  if (o.json) {
    print_json(o, out, done);
  } else if (done) {
    print_text(o, out);
  }
  if (done) return PELMO_OK;
  if (out.in_use) return PELMO_IN_USE;
  return out.status == REPAIR_UNUSABLE ? PELMO_UNUSABLE : PELMO_FAILED;
}

// The one table of pelmo's commands, in the order `pelmo help` lists them.
#include <cstring>

#include "pelmo/cli/commands.h"

namespace {

// Each row gives the members of PelmoCommand in their order: name, summary, usage, function. A new
// command needs its declarations in commands.h and one row here, placed where the help should list
// it; the two functions below then find it with no other change. Names must differ, since a lookup
// stops at the first that matches.
const PelmoCommand COMMANDS[] = {
    {"check", "report what is wrong with a database (read only)", &PELMO_CHECK_USAGE, pelmo_check},
    {"export", "write the file records as CSV, JSON Lines or an SQLite database", &PELMO_EXPORT_USAGE, pelmo_export},
    {"import", "put the rows of a CSV, JSON Lines or SQLite file into a database", &PELMO_IMPORT_USAGE, pelmo_import},
    {"show", "print file records with their fields and memo texts", &PELMO_SHOW_USAGE, pelmo_show},
    {"search", "find a word in the fields and memo texts of the file records", &PELMO_SEARCH_USAGE, pelmo_search},
    {"new", "create a new, empty database", &PELMO_NEW_USAGE, pelmo_new},
    {"pack", "remove the records marked deleted from a table, atomically", &PELMO_PACK_USAGE, pelmo_pack},
    {"clear", "delete every record of a database, keeping the captions", &PELMO_CLEAR_USAGE, pelmo_clear},
    {"compact", "copy a database into a new one without deleted records and unused memo texts", &PELMO_COMPACT_USAGE,
     pelmo_compact},
    {"repair", "mend what check reports, keeping aside what the repaired database cannot hold", &PELMO_REPAIR_USAGE,
     pelmo_repair},
    {"add", "add file records from files (their name, size and time) or from values", &PELMO_ADD_USAGE, pelmo_add},
    {"set", "change fields of a file record in place", &PELMO_SET_USAGE, pelmo_set},
    {"mark", "mark file records as deleted", &PELMO_MARK_USAGE, pelmo_mark},
    {"unmark", "take the deletion mark off file records", &PELMO_UNMARK_USAGE, pelmo_unmark},
    {"memo", "print a file record's memo text, or give it a new one", &PELMO_MEMO_USAGE, pelmo_memo},
    {"scan", "bring the catalogue in step with folders: new, changed and gone files", &PELMO_SCAN_USAGE, pelmo_scan},
    {"dups", "list the file records that share a name (and size, date)", &PELMO_DUPS_USAGE, pelmo_dups},
    {"browse", "look through a table full screen, search, filter, sort and change it in place", &PELMO_BROWSE_USAGE,
     pelmo_browse},
};

}  // namespace

// The count comes from the size of the array, so it follows when rows are added or taken out. The
// pointer stays good for the whole run.
PelmoCommandList pelmo_commands() { return {COMMANDS, static_cast<int>(sizeof COMMANDS / sizeof COMMANDS[0])}; }

// The whole name must match, case included, so "exp" and "Export" both find nothing. name must not
// be null, as strcmp reads it.
const PelmoCommand* pelmo_find_command(const char* name) {
  // c has to be a reference: with a copy, &c would point to a variable that is gone after the
  // return.
  for (const PelmoCommand& c : COMMANDS)
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

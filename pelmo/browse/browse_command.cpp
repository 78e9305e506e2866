// pelmo browse: the command line of the full-screen browser.
#include <cstdio>
#include <string>

#include "pelmo/browse/browse.h"
#include "pelmo/browse/browse_run.h"
#include "pelmo/cli/commands.h"
#include "pelmo/cli/options.h"

namespace {

enum { BROWSE_READ_ONLY, BROWSE_DELETED };

const PelmoOption BROWSE_OPTIONS[] = {
    {BROWSE_READ_ONLY, "read-only", 0, PELMO_NO_VALUE, nullptr,
     "look only: every key that would change a record is\n"
     "refused (a table you may not write is opened so by itself)"},
    {BROWSE_DELETED, "deleted", 0, PELMO_NO_VALUE, nullptr,
     "show the records marked as deleted too (D shows or hides\n"
     "them)"},
};

}  // namespace

const PelmoUsage PELMO_BROWSE_USAGE = {
    "usage: pelmo browse DB.DBF [--read-only] [--deleted]\n"
    "\n"
    "Shows the file records of a Pelmora table full screen, one line per\n"
    "record, and each in a form with its memo text; searches as you type,\n"
    "filters, sorts and counts as views (the file is never reordered); and\n"
    "changes fields, marks and memo texts, kept as changes until you save\n"
    "them (^S).  Press ? in the browser for its keys.\n"
    "\n",
    BROWSE_OPTIONS, 16,
    "\n"
    "Browsing holds no lock: other programs may write the table meanwhile.  A\n"
    "save takes the table for itself, writes each changed record through the\n"
    "record edits of pelmo set, mark and memo --set, and first checks that the\n"
    "record still holds what the browser read: a record that another program\n"
    "changed meanwhile is not written, and both values are shown.  The others\n"
    "are written as one change: a failure writes none of them, and a kill\n"
    "leaves them all old or all new.\n"
    "\n"
    "Needs a terminal of at least 80 x 24; NO_COLOR leaves out the colours.\n"
    "\n"
    "Exit status: 0 done; 1 no terminal to show it on; 2 a bad command line or a\n"
    "database that cannot be read; 3 a database in the middle of another\n"
    "program's change.\n"};

int pelmo_browse(int argc, char** argv) {
  const char* path = nullptr;
  bool read_only = false, deleted = false;
  PelmoArgs args("browse", PELMO_BROWSE_USAGE, argc, argv);
  for (int got; (got = args.next()) != PELMO_ARG_END;) {
    switch (got) {
      case PELMO_ARG_STOP: return args.status;
      case BROWSE_READ_ONLY: read_only = true; break;
      case BROWSE_DELETED: deleted = true; break;
      case PELMO_ARG_OPERAND:
        if (path) return pelmo_usage_error("browse", "one database only", args.value);
        path = args.value;
        break;
    }
  }
  if (!path) return pelmo_usage_error("browse", "no database named", nullptr);
  static BrowseState st;  // for the run of the program, not for the stack
  std::string why;
  if (int status = browse_open(&st, path, read_only, deleted, &why)) {
    std::fprintf(stderr, "pelmo browse: %s: %s\n", path, why.c_str());
    return status;
  }
  return browse_run(&st);
}

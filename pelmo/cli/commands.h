// The subcommands of pelmo: each is a function that takes the command line
// from its own name on (argv[0] is the command's name) and returns the exit
// status, and a usage (pelmo/cli/options.h): its text, which `pelmo COMMAND
// --help` prints, and its table of options, which the command reads its
// command line through.  Every command is declared here and listed once, in
// pelmo/cli/command_table.cpp.
#pragma once

struct PelmoUsage;

struct PelmoCommand {
  const char* name;
  const char* summary;      // one line for `pelmo help`
  const PelmoUsage* usage;  // `pelmo NAME --help` and the options
  int (*run)(int argc, char** argv);
};

// The exit statuses, the same for every command (`pelmo help` and the
// manual's EXIT STATUS say them so):
//   0 done: the command did what was asked (check: the database is sound;
//     search: something was found);
//   1 the command ran and the answer is no: check found problems, search
//     found nothing, or what was asked was refused or failed, with the
//     reason on standard error (a record that is not there, a value that
//     does not fit, an output or a target that exists, a write that failed);
//   2 a bad command line, or a database that cannot be used: missing,
//     unreadable, no regular file of its own name, not a Pelmora table, its
//     memo file missing or unreadable;
//   3 the table is in use by another process, beyond --wait: nothing was
//     done, and the same command may succeed later.
constexpr int PELMO_OK = 0;
constexpr int PELMO_FAILED = 1;
constexpr int PELMO_UNUSABLE = 2;
constexpr int PELMO_IN_USE = 3;

// Report a bad command line: "pelmo NAME: what[: arg]" and the hint to
// `pelmo NAME --help` on standard error.  Returns PELMO_UNUSABLE.
int pelmo_usage_error(const char* command, const char* what, const char* arg);
// Read the value of --wait SECONDS (a whole number from 0 to 86400) into
// *seconds.  Returns 0, or the status of the usage error printed.
int pelmo_wait_value(const char* command, const char* value, double* seconds);
// Print "pelmo COMMAND: NAME is in use by another process" on standard
// error.  Returns PELMO_IN_USE.
int pelmo_in_use(const char* command, const char* given);

// The command table: every command in the order `pelmo help` lists them,
// and the one named name (nullptr when there is none).
struct PelmoCommandList {
  const PelmoCommand* first;
  int count;
};
PelmoCommandList pelmo_commands();
const PelmoCommand* pelmo_find_command(const char* name);

// The read-only commands (pelmo/read/).

extern const PelmoUsage PELMO_CHECK_USAGE;
int pelmo_check(int argc, char** argv);
extern const PelmoUsage PELMO_EXPORT_USAGE;
int pelmo_export(int argc, char** argv);
extern const PelmoUsage PELMO_SHOW_USAGE;
int pelmo_show(int argc, char** argv);
extern const PelmoUsage PELMO_SEARCH_USAGE;
int pelmo_search(int argc, char** argv);

// The import (pelmo/import/).
extern const PelmoUsage PELMO_IMPORT_USAGE;
int pelmo_import(int argc, char** argv);

// The commands that change records in place (pelmo/edit/); each writes
// through pelmo/edit/record_edit.h.
extern const PelmoUsage PELMO_MARK_USAGE;
extern const PelmoUsage PELMO_UNMARK_USAGE;
extern const PelmoUsage PELMO_MEMO_USAGE;
extern const PelmoUsage PELMO_SET_USAGE;
extern const PelmoUsage PELMO_ADD_USAGE;
int pelmo_mark(int argc, char** argv);
int pelmo_unmark(int argc, char** argv);
int pelmo_memo(int argc, char** argv);
int pelmo_set(int argc, char** argv);
int pelmo_add(int argc, char** argv);

// Keeping a catalogue in step with the disk (pelmo/scan/).
extern const PelmoUsage PELMO_SCAN_USAGE;
extern const PelmoUsage PELMO_DUPS_USAGE;
int pelmo_scan(int argc, char** argv);
int pelmo_dups(int argc, char** argv);

// The full-screen browser (pelmo/browse/), which changes records through
// pelmo/edit/record_edit.h as the commands of pelmo/edit/ do.
extern const PelmoUsage PELMO_BROWSE_USAGE;
int pelmo_browse(int argc, char** argv);

// The four job commands (pelmo/jobs/): Pelmaint's jobs without the screen
// and without the question, through the same job work (jobs/).
extern const PelmoUsage PELMO_NEW_USAGE;
extern const PelmoUsage PELMO_PACK_USAGE;
extern const PelmoUsage PELMO_CLEAR_USAGE;
extern const PelmoUsage PELMO_COMPACT_USAGE;
int pelmo_new(int argc, char** argv);
int pelmo_pack(int argc, char** argv);
int pelmo_clear(int argc, char** argv);
int pelmo_compact(int argc, char** argv);

// The repair of a damaged database (pelmo/repair/).
extern const PelmoUsage PELMO_REPAIR_USAGE;
int pelmo_repair(int argc, char** argv);

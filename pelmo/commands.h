// The subcommands of pelmo: each is a function that takes the command line
// from its own name on (argv[0] is the command's name) and returns the exit
// status, and a usage text that `pelmo COMMAND --help` prints.
#pragma once

struct PelmoCommand {
  const char* name;
  const char* summary;  // one line for `pelmo help`
  const char* usage;    // the whole text of `pelmo NAME --help`
  int (*run)(int argc, char** argv);
};

// Exit statuses shared by the commands: 0 success; 1 the command ran and
// found problems or failed; 2 a bad command line or a database that cannot
// be read.
constexpr int PELMO_OK = 0;
constexpr int PELMO_FAILED = 1;
constexpr int PELMO_UNUSABLE = 2;

// True when --help stands among the arguments after the command's name.
bool pelmo_wants_help(int argc, char** argv);
// Report a bad command line: "pelmo NAME: what[: arg]" and the hint to
// `pelmo NAME --help` on standard error.  Returns PELMO_UNUSABLE.
int pelmo_usage_error(const char* command, const char* what, const char* arg);

extern const char PELMO_CHECK_USAGE[];
int pelmo_check(int argc, char** argv);
extern const char PELMO_EXPORT_USAGE[];
int pelmo_export(int argc, char** argv);
extern const char PELMO_SHOW_USAGE[];
int pelmo_show(int argc, char** argv);
extern const char PELMO_SEARCH_USAGE[];
int pelmo_search(int argc, char** argv);
extern const char PELMO_IMPORT_USAGE[];
int pelmo_import(int argc, char** argv);

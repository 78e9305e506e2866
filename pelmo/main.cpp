// pelmo: check a Pelmora database and take its data out, from the shell.
#include <cstdio>
#include <cstring>

#include "host/signals.h"
#include "host/std_fds.h"
#include "host/version.h"
#include "pelmo/commands.h"
#include "pelmo/job_commands.h"
#include "pelmo/record_commands.h"

namespace {

const PelmoCommand COMMANDS[] = {
    {"check", "report what is wrong with a database (read only)", PELMO_CHECK_USAGE, pelmo_check},
    {"export", "write the file records as CSV, JSON Lines or an SQLite database", PELMO_EXPORT_USAGE, pelmo_export},
    {"import", "put the rows of a CSV, JSON Lines or SQLite file into a database", PELMO_IMPORT_USAGE, pelmo_import},
    {"show", "print file records with their fields and memo texts", PELMO_SHOW_USAGE, pelmo_show},
    {"search", "find a word in the fields and memo texts of the file records", PELMO_SEARCH_USAGE, pelmo_search},
    {"new", "create a new, empty database", PELMO_NEW_USAGE, pelmo_new},
    {"pack", "remove the records marked deleted from a table, atomically", PELMO_PACK_USAGE, pelmo_pack},
    {"clear", "delete every record of a database, keeping the captions", PELMO_CLEAR_USAGE, pelmo_clear},
    {"compact", "copy a database into a new one without deleted records and unused memo texts", PELMO_COMPACT_USAGE,
     pelmo_compact},
    {"add", "add file records from files (their name, size and time) or from values", PELMO_ADD_USAGE, pelmo_add},
    {"set", "change fields of a file record in place", PELMO_SET_USAGE, pelmo_set},
    {"mark", "mark file records as deleted", PELMO_MARK_USAGE, pelmo_mark},
    {"unmark", "take the deletion mark off file records", PELMO_UNMARK_USAGE, pelmo_unmark},
    {"memo", "print a file record's memo text, or give it a new one", PELMO_MEMO_USAGE, pelmo_memo},
};

void print_help(FILE* to) {
  std::fprintf(to,
               "usage: pelmo COMMAND [ARGUMENTS]\n"
               "       pelmo COMMAND --help\n"
               "       pelmo --version\n"
               "\n"
               "Works on a Pelmora database: a table (.DBF) and its memo file (the same\n"
               "name ending in T).\n"
               "\n"
               "commands:\n");
  for (const PelmoCommand& c : COMMANDS) std::fprintf(to, "  %-9s %s\n", c.name, c.summary);
  std::fprintf(to, "  %-9s %s\n", "help", "show this text, or a command's usage with `pelmo help COMMAND`");
  std::fprintf(to,
               "\n"
               "Exit status: 0 success; 1 problems found or the command failed; 2 a bad\n"
               "command line or a database that cannot be read.\n");
}

const PelmoCommand* find_command(const char* name) {
  for (const PelmoCommand& c : COMMANDS)
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

// Run the command line and give its status, before standard output is
// looked at.
int run(int argc, char** argv) {
  if (argc < 2) {
    print_help(stderr);
    return PELMO_UNUSABLE;
  }
  const char* name = argv[1];
  if (std::strcmp(name, "--version") == 0 || std::strcmp(name, "version") == 0) {
    std::printf("pelmo %s\n", PELMORA_VERSION);
    return PELMO_OK;
  }
  if (std::strcmp(name, "help") == 0 || std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0) {
    if (argc >= 3 && std::strcmp(name, "help") == 0) {
      const PelmoCommand* c = find_command(argv[2]);
      if (!c) return pelmo_usage_error("help", "no such command", argv[2]);
      std::fputs(c->usage, stdout);
      return PELMO_OK;
    }
    print_help(stdout);
    return PELMO_OK;
  }
  const PelmoCommand* c = find_command(name);
  if (!c) {
    std::fprintf(stderr, "pelmo: unknown command: %s\n\n", name);
    print_help(stderr);
    return PELMO_UNUSABLE;
  }
  if (pelmo_wants_help(argc - 1, argv + 1)) {
    std::fputs(c->usage, stdout);
    return PELMO_OK;
  }
  return c->run(argc - 1, argv + 1);
}

}  // namespace

int main(int argc, char** argv) {
  // Why /dev/full for a closed standard output: what a command writes there
  // then fails, and the command says its output is lost instead of success.
  const bool output_closed = (host_open_missing_std_fds(true) & 2) != 0;
  // A reader that goes away makes a write fail, reported as such.
  host_ignore_write_signals();
  int status = run(argc, argv);
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (lost) {
    const char* name = argc >= 2 && find_command(argv[1]) ? argv[1] : nullptr;
    std::fprintf(stderr, "pelmo%s%s: %s\n", name ? " " : "", name ? name : "",
                 output_closed ? "standard output is closed: the output is lost" : "cannot write to standard output");
    // Why check apart: its status 1 means "problems found", which a lost
    // report must not claim; 2 is its "the check could not be made".
    if (name && std::strcmp(name, "check") == 0 && !pelmo_wants_help(argc - 1, argv + 1)) {
      status = PELMO_UNUSABLE;
    } else if (status == PELMO_OK) {
      status = PELMO_FAILED;
    }
  }
  return status;
}

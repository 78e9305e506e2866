// pelmo: check a Pelmora database and take its data out, from the shell.
#include <cstdio>
#include <cstring>
#include <new>

#include "host/signals.h"
#include "host/std_fds.h"
#include "host/version.h"
#include "pelmo/cli/commands.h"
#include "pelmo/cli/options.h"

namespace {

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
  const PelmoCommandList list = pelmo_commands();
  for (int i = 0; i < list.count; ++i) std::fprintf(to, "  %-9s %s\n", list.first[i].name, list.first[i].summary);
  std::fprintf(to, "  %-9s %s\n", "help", "show this text, or a command's usage with `pelmo help COMMAND`");
  std::fprintf(to,
               "\n"
               "Exit status: 0 success; 1 problems found (check), nothing found (search),\n"
               "or refused or failed; 2 a bad command line or a database that cannot be\n"
               "used; 3 the table is in use by another process.\n");
}

// For the bash completion (completion/pelmo, which holds these lines and
// whose test compares them): one line a command, its name and the words of
// its options (pelmo_print_option_words).  Not in the help: for the
// completion's maintainers.
void print_option_words() {
  const PelmoCommandList list = pelmo_commands();
  for (int i = 0; i < list.count; ++i) {
    std::printf("%s ", list.first[i].name);
    pelmo_print_option_words(*list.first[i].usage, stdout);
    std::printf("\n");
  }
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
    if (argc == 3 && std::strcmp(name, "help") == 0 && std::strcmp(argv[2], "--options") == 0) {
      print_option_words();
      return PELMO_OK;
    }
    // Why help itself answers: `pelmo help --help` and `pelmo help help` are
    // what a reader of "Try 'pelmo help'" types, and must not send them on.
    const bool about_help = argc >= 3 && (std::strcmp(argv[2], "help") == 0 || std::strcmp(argv[2], "--help") == 0 ||
                                          std::strcmp(argv[2], "-h") == 0);
    if (argc >= 3 && std::strcmp(name, "help") == 0 && !about_help) {
      const PelmoCommand* c = pelmo_find_command(argv[2]);
      if (!c) {
        std::fprintf(stderr, "pelmo help: no such command: %s\n\n", argv[2]);
        print_help(stderr);
        return PELMO_UNUSABLE;
      }
      pelmo_print_usage(*c->usage, stdout);
      return PELMO_OK;
    }
    print_help(stdout);
    return PELMO_OK;
  }
  const PelmoCommand* c = pelmo_find_command(name);
  if (!c) {
    std::fprintf(stderr, "pelmo: unknown command: %s\n\n", name);
    print_help(stderr);
    return PELMO_UNUSABLE;
  }
  // Why --help first: it answers even a command line that is wrong
  // otherwise.
  if (pelmo_options_want_help(*c->usage, argc - 1, argv + 1)) {
    pelmo_print_usage(*c->usage, stdout);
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
  int status = PELMO_FAILED;
  // Why caught here: every input is bounded (man pelmo, LIMITS), but the
  // system may still have less memory than a bound; the user then gets a
  // message and a status, never an abort, and each resource is given back
  // on the way out.
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    const char* name = argc >= 2 && pelmo_find_command(argv[1]) ? argv[1] : nullptr;
    std::fprintf(stderr, "pelmo%s%s: out of memory: the command stopped\n", name ? " " : "", name ? name : "");
    status = PELMO_FAILED;
  }
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (lost) {
    const char* name = argc >= 2 && pelmo_find_command(argv[1]) ? argv[1] : nullptr;
    std::fprintf(stderr, "pelmo%s%s: %s\n", name ? " " : "", name ? name : "",
                 output_closed ? "standard output is closed: the output is lost" : "cannot write to standard output");
    // Why check apart: its status 1 means "problems found", which a lost
    // report must not claim; 2 is its "the check could not be made".
    if (name && std::strcmp(name, "check") == 0 &&
        !pelmo_options_want_help(*pelmo_find_command(name)->usage, argc - 1, argv + 1)) {
      status = PELMO_UNUSABLE;
    } else if (status == PELMO_OK) {
      status = PELMO_FAILED;
    }
  }
  return status;
}

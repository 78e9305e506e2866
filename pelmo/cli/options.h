// The options of pelmo's commands: one table per command, read by one
// parser, which also gives the option list of the command's usage text and
// the words of the bash completion.  Every command takes the same forms:
//   --name VALUE and --name=VALUE, -o VALUE for a short name: the whole
//   name only (no abbreviation, so that a name added later cannot change
//   what an old command line means), a short option alone in its word;
//   --help and -h anywhere among the options;
//   -- ends the options: every argument after it is an operand, even one
//   that begins with -; - alone is an operand (standard input or output).
// Options and operands may come in any order; a command reads them in the
// order given.
#pragma once
#include <cstdio>
#include <memory>
#include <span>

// What an option takes.
enum PelmoValue {
  PELMO_NO_VALUE,  // a word alone: --json
  PELMO_TEXT,      // any text: the next argument, or what follows =
  PELMO_SECONDS,   // a whole number of seconds from 0 to 86400 (--wait)
};

// One line of a command's option table.  A line without a name (neither
// long_name nor short_name) is no option: it only adds its label and help
// to the usage's option list ("(default)", a second value of an option).
struct PelmoOption {
  int id;                 // what PelmoArgs::next gives for it
  const char* long_name;  // "format" for --format, or nullptr
  char short_name;        // 'o' for -o, or 0
  PelmoValue value;
  const char* value_name;  // the value as the usage names it: "SECONDS"
  // The lines of the option list ('\n' between them; a help that begins
  // with '\n' begins on the line after the label), or nullptr for an option
  // that the usage shows in its synopsis only.
  const char* help;
  const char* label = nullptr;    // the list's left column when it is not the option and its value
  const char* missing = nullptr;  // the words for a value left out, when not "missing value for"
};

// The whole text of `pelmo COMMAND --help`: head (the synopsis and what
// the command does, up to the option list), the option list made from the
// table, then tail.
struct PelmoUsage {
  const char* head;
  std::span<const PelmoOption> options;
  int column;  // where the help of the option list begins
  const char* tail;
};

// The option --wait SECONDS that every command takes (help as given).
constexpr PelmoOption pelmo_wait_option(int id, const char* help) {
  return {id, "wait", 0, PELMO_SECONDS, "SECONDS", help};
}

// The option --nec-forms of the commands that write new text: a character
// with two Shift-JIS codes takes the one a PC-9801 reads.
constexpr PelmoOption pelmo_nec_forms_option(int id) {
  return {id,
          "nec-forms",
          0,
          PELMO_NO_VALUE,
          nullptr,
          "new text takes the NEC forms a PC-9801 reads (the IBM\n"
          "characters at ED40h-EEFCh, 8754h) instead of CP932's\n"
          "(FA40h-FC4Bh)"};
}

// Print the usage text.
void pelmo_print_usage(const PelmoUsage& usage, FILE* to);

// True when --help or -h stands among the options of the command line
// (argv[0] is the command's name), before any --.  Nothing is printed.
bool pelmo_options_want_help(const PelmoUsage& usage, int argc, char** argv);

// The completion's words for the options, on one line without its line end:
// each option as typed, followed by = when it takes a value ("--json
// --wait= -o=").
void pelmo_print_option_words(const PelmoUsage& usage, FILE* to);

// What PelmoArgs::next gives besides an option's id.
constexpr int PELMO_ARG_END = -1;      // the command line is read
constexpr int PELMO_ARG_OPERAND = -2;  // an operand, in value
constexpr int PELMO_ARG_STOP = -3;     // a bad command line was told, or the usage printed: see status

// A command line read in order.  Why getopt_long: the C library's parser of
// long options gives --, --name=value and options among the operands in
// the order given (its "-" mode) and costs pelmo no library; what it would
// allow beyond the forms above (an abbreviated name, -oVALUE, -ab for -a
// -b) is refused after it as an unknown option.  The option libraries
// Debian ships for C++ (CLI11, cxxopts) took 5 to 6 s to compile a file
// that uses them against 0.1 s, made a program 200 kB larger, take a value
// for a word alone (--no-memo=1) and say a bad option in words of their
// own.  One command line at a time: getopt_long keeps its place in the C
// library.
class PelmoArgs {
 public:
  // quiet: tell nothing, read on past a bad option (for --help alone).
  PelmoArgs(const char* command, const PelmoUsage& usage, int argc, char** argv, bool quiet = false);
  ~PelmoArgs();
  PelmoArgs(const PelmoArgs&) = delete;
  PelmoArgs& operator=(const PelmoArgs&) = delete;

  // The next option (its id; its value in value and, for PELMO_SECONDS, in
  // seconds), operand (in value) or PELMO_ARG_END.  An unknown option, a
  // value left out or a bad number of seconds is told on standard error as
  // a usage error ("pelmo COMMAND: unknown option: -x" and the hint to
  // --help); --help and -h print the usage on standard output.  Both give
  // PELMO_ARG_STOP, with the exit status in status (help true for --help).
  int next();

  const char* value = nullptr;
  double seconds = 0;
  int status = 0;
  bool help = false;

 private:
  int take(int got, int at);
  int stop(int exit_status);

  struct Table;
  std::unique_ptr<Table> table_;
  const char* command_;
  const PelmoUsage& usage_;
  int argc_;
  char** argv_;
  bool quiet_;
  int rest_ = -1;  // after --: the next operand
};

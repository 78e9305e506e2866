// The option parser of pelmo's commands: the forms it takes and refuses, in
// the order given, its messages, --help among the options only, the option
// list it makes of a table, and every command's table against its synopsis.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pelmo/cli/commands.h"
#include "pelmo/cli/options.h"

namespace {

enum { T_NOTE, T_FLAG, T_VALUE, T_OUT, T_FILE, T_WAIT };

const PelmoOption T_OPTIONS[] = {
    {T_FLAG, "flag", 0, PELMO_NO_VALUE, nullptr, "a word alone"},
    {T_VALUE, "value", 0, PELMO_TEXT, "V", "a value\nover two lines"},
    {T_NOTE, nullptr, 0, PELMO_NO_VALUE, nullptr, "no option: a line of the list", "(note)"},
    {T_OUT, nullptr, 'o', PELMO_TEXT, "OUT", "\nbelow its label"},
    {T_FILE, "file-name", 0, PELMO_TEXT, "FILE", nullptr, nullptr, "missing file for"},
    pelmo_wait_option(T_WAIT, "a label as wide as the column"),
};
const PelmoUsage T_USAGE = {"usage: t\n\n", T_OPTIONS, 16, "\nend\n"};

// The words of a shell-like line, split at spaces; '' is an empty word.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w == "''" ? "" : w);
  return out;
}

struct Read {
  std::string trace;  // "flag value=x operand=a wait=5 end", or ... "stop 2"
  std::string out, err;
};

// Read a command line through T_USAGE as a command does.
Read read_line(const std::string& line) {
  std::vector<std::string> words = words_of(line);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Read r;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    PelmoArgs args("t", T_USAGE, static_cast<int>(words.size()), argv.data());
    for (int got = 0; got != PELMO_ARG_END && got != PELMO_ARG_STOP;) {
      got = args.next();
      std::string step;
      switch (got) {
        case PELMO_ARG_END: step = "end"; break;
        case PELMO_ARG_STOP: step = "stop " + std::to_string(args.status) + (args.help ? " help" : ""); break;
        case PELMO_ARG_OPERAND: step = std::string("operand=") + args.value; break;
        case T_FLAG: step = "flag"; break;
        case T_VALUE: step = std::string("value=") + args.value; break;
        case T_OUT: step = std::string("o=") + args.value; break;
        case T_FILE: step = std::string("file=") + args.value; break;
        case T_WAIT: step = "wait=" + std::to_string(static_cast<int>(args.seconds)); break;
        default: step = "?" + std::to_string(got);
      }
      r.trace += (r.trace.empty() ? "" : " ") + step;
    }
  }
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

TEST(PelmoOptions, FormsTakenInTheOrderGiven) {
  const struct {
    const char* line;
    const char* trace;
  } cases[] = {
      {"t a --flag b", "operand=a flag operand=b end"},
      {"t --value=x --value y --value=", "value=x value=y value= end"},
      {"t --value --flag", "value=--flag end"},  // a value is the next word, whatever it is
      {"t --value=a=b", "value=a=b end"},
      {"t -o out - ''", "o=out operand=- operand= end"},
      {"t --wait 5 --wait=0", "wait=5 wait=0 end"},
      {"t -- --flag -o -h --help", "operand=--flag operand=-o operand=-h operand=--help end"},
      {"t a -- -- b", "operand=a operand=-- operand=b end"},
      {"t --file-name f", "file=f end"},
      {"t", "end"},
  };
  for (const auto& c : cases) {
    const Read r = read_line(c.line);
    EXPECT_EQ(r.trace, c.trace) << c.line;
    EXPECT_EQ(r.out + r.err, "") << c.line;
  }
}

TEST(PelmoOptions, BadOptionsAndValuesAreUsageErrors) {
  const struct {
    const char* line;
    const char* trace;
    const char* first;  // the first line of standard error
  } cases[] = {
      {"t a --bogus b", "operand=a stop 2", "pelmo t: unknown option: --bogus"},
      {"t -x", "stop 2", "pelmo t: unknown option: -x"},
      {"t --fla", "stop 2", "pelmo t: unknown option: --fla"},  // no abbreviation
      {"t --val x", "stop 2", "pelmo t: unknown option: --val"},
      {"t --val=x", "stop 2", "pelmo t: unknown option: --val=x"},
      {"t --flag=1", "stop 2", "pelmo t: --flag takes no value: --flag=1"},  // a word alone takes no value
      {"t -oout", "stop 2", "pelmo t: unknown option: -oout"},               // a short option alone in its word
      {"t -ho", "stop 2", "pelmo t: unknown option: -ho"},
      {"t --he", "stop 2", "pelmo t: unknown option: --he"},
      {"t --help=1", "stop 2", "pelmo t: unknown option: --help=1"},
      {"t --flag --value", "flag stop 2", "pelmo t: missing value for: --value"},
      {"t -o", "stop 2", "pelmo t: missing value for: -o"},
      {"t --file-name", "stop 2", "pelmo t: missing file for: --file-name"},
      {"t --wait", "stop 2", "pelmo t: --wait takes a whole number of seconds (0 to 86400), not: nothing"},
      {"t --wait=86401", "stop 2", "pelmo t: --wait takes a whole number of seconds (0 to 86400), not: 86401"},
      {"t --wait -1", "stop 2", "pelmo t: --wait takes a whole number of seconds (0 to 86400), not: -1"},
  };
  for (const auto& c : cases) {
    const Read r = read_line(c.line);
    EXPECT_EQ(r.trace, c.trace) << c.line;
    EXPECT_EQ(r.err, std::string(c.first) + "\nTry 'pelmo t --help'.\n") << c.line;
    EXPECT_EQ(r.out, "") << c.line;
  }
}

// The parser starts afresh on each command line, even after one it left in
// the middle of a word of short options.
TEST(PelmoOptions, EachCommandLineIsReadAfresh) {
  EXPECT_EQ(read_line("t -ox").trace, "stop 2");
  EXPECT_EQ(read_line("t a -o b").trace, "operand=a o=b end");
  EXPECT_EQ(read_line("t -- -x").trace, "operand=-x end");
  EXPECT_EQ(read_line("t -x").trace, "stop 2");
}

TEST(PelmoOptions, HelpAmongTheOptionsOnly) {
  const struct {
    const char* line;
    bool help;
  } cases[] = {
      {"t --help", true},          {"t -h", true},
      {"t a b --flag -h", true},   {"t --bogus --help", true},  // --help answers a wrong line too
      {"t -- --help", false},      {"t -- -h", false},
      {"t --value --help", false}, {"t -o -h", false},  // the value of an option
      {"t --help=1", false},       {"t -hx", false},
      {"t --he", false},           {"t a b", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = words_of(c.line);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pelmo_options_want_help(T_USAGE, static_cast<int>(words.size()), argv.data()), c.help) << c.line;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.line;
  }
  // Read by a command, --help prints the usage and ends with status 0.
  const Read r = read_line("t a --help --bogus");
  EXPECT_EQ(r.trace, "operand=a stop 0 help");
  EXPECT_EQ(r.out.rfind("usage: t\n", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(PelmoOptions, UsageListAndCompletionWordsFromTheTable) {
  testing::internal::CaptureStdout();
  pelmo_print_usage(T_USAGE, stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "usage: t\n"
            "\n"
            "  --flag        a word alone\n"
            "  --value V     a value\n"
            "                over two lines\n"
            "  (note)        no option: a line of the list\n"
            "  -o OUT\n"
            "                below its label\n"
            "  --wait SECONDS  a label as wide as the column\n"
            "\n"
            "end\n");
  testing::internal::CaptureStdout();
  pelmo_print_option_words(T_USAGE, stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "--flag --value= -o= --file-name= --wait=");
}

// The options a usage's synopsis and option list name: --name and -c.
std::set<std::string> options_named(const std::string& text) {
  static const std::regex option(R"((^|[ \[|])(--?[a-z][a-z-]*))");
  std::set<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
    out.insert((*it)[2]);
  return out;
}

// Every command's table holds exactly the options its synopsis and its
// option list show, so that the completion made from the table offers what
// the usage promises.
TEST(PelmoOptions, EachCommandsTableIsItsSynopsis) {
  const PelmoCommandList list = pelmo_commands();
  ASSERT_GT(list.count, 0);
  for (int i = 0; i < list.count; ++i) {
    const PelmoCommand& c = list.first[i];
    const std::string head = c.usage->head;
    // The synopsis: the lines up to the first blank line.
    std::set<std::string> shown = options_named(head.substr(0, head.find("\n\n")));
    std::set<std::string> in_table;
    for (const PelmoOption& o : c.usage->options) {
      if (o.long_name) in_table.insert(std::string("--") + o.long_name);
      if (o.short_name) in_table.insert(std::string("-") + o.short_name);
    }
    EXPECT_EQ(shown, in_table) << c.name;
  }
}

}  // namespace

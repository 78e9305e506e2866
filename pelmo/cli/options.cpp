#include "pelmo/cli/options.h"

#include <getopt.h>

#include <cstring>
#include <string>
#include <vector>

#include "pelmo/cli/commands.h"

namespace {

// getopt_long's value for the long option of table line i; above every
// character, so that it cannot be taken for a short option.
constexpr int LONG_BASE = 0x100;
constexpr int HELP = 0xFF;

// The option as the usage's option list shows it: "--format", "-o",
// "-o, --out".
std::string typed(const PelmoOption& o) {
  if (!o.long_name) return std::string("-") + o.short_name;
  return (o.short_name ? std::string("-") + o.short_name + ", " : std::string()) + "--" + o.long_name;
}

}  // namespace

// The table as getopt_long takes it.
struct PelmoArgs::Table {
  std::string short_options = "-:h";  // "-": in order; ":": a missing value is told apart
  std::vector<option> long_options;
};

PelmoArgs::PelmoArgs(const char* command, const PelmoUsage& usage, int argc, char** argv, bool quiet)
    : table_(new Table), command_(command), usage_(usage), argc_(argc), argv_(argv), quiet_(quiet) {
  for (size_t i = 0; i < usage.options.size(); ++i) {
    const PelmoOption& o = usage.options[i];
    const int has_arg = o.value == PELMO_NO_VALUE ? no_argument : required_argument;
    if (o.long_name) table_->long_options.push_back({o.long_name, has_arg, nullptr, LONG_BASE + static_cast<int>(i)});
    if (o.short_name) {
      table_->short_options += o.short_name;
      if (has_arg) table_->short_options += ':';
    }
  }
  table_->long_options.push_back({"help", no_argument, nullptr, HELP});
  table_->long_options.push_back({nullptr, 0, nullptr, 0});
  // Why 0: getopt_long starts afresh, at argv[1], with its state cleared.
  optind = 0;
  opterr = 0;
}

PelmoArgs::~PelmoArgs() = default;

int PelmoArgs::stop(int exit_status) {
  status = exit_status;
  return PELMO_ARG_STOP;
}

int PelmoArgs::next() {
  value = nullptr;
  if (rest_ >= 0) {
    if (rest_ >= argc_) return PELMO_ARG_END;
    value = argv_[rest_++];
    return PELMO_ARG_OPERAND;
  }
  for (;;) {
    // The word getopt_long reads now (it stays at a word of short options
    // until their last; 0 is its first call).
    const int at = optind == 0 ? 1 : optind;
    const int got = getopt_long(argc_, argv_, table_->short_options.c_str(), table_->long_options.data(), nullptr);
    if (got == -1) {
      rest_ = optind;  // past --, or the end
      return next();
    }
    if (got == 1) {
      value = optarg;
      return PELMO_ARG_OPERAND;
    }
    const int r = take(got, at);
    if (r != PELMO_ARG_STOP || !quiet_ || help) return r;
    // Quiet: read on past a bad option.
  }
}

// got is getopt_long's answer for the word argv[at].
int PelmoArgs::take(int got, int at) {
  const char* word = argv_[at];
  auto unknown = [&] { return stop(quiet_ ? PELMO_UNUSABLE : pelmo_usage_error(command_, "unknown option", word)); };
  // The table line of an option getopt_long names by its value.
  auto line_of = [&](int val) -> const PelmoOption* {
    if (val >= LONG_BASE) return &usage_.options[val - LONG_BASE];
    for (const PelmoOption& o : usage_.options)
      if (o.short_name == val) return &o;
    return nullptr;
  };
  // Whether word names o whole: "--name", "--name=...", or "-c" alone.
  auto whole = [&](const PelmoOption& o, bool long_form) {
    if (!long_form) return word[0] == '-' && word[1] == o.short_name && word[2] == '\0';
    const size_t n = std::strlen(o.long_name);
    return std::strncmp(word, "--", 2) == 0 && std::strncmp(word + 2, o.long_name, n) == 0 &&
           (word[2 + n] == '\0' || word[2 + n] == '=');
  };

  if (got == '?') {
    // A value given to a word alone is told as such: "--json takes no value".
    const char* eq = std::strncmp(word, "--", 2) == 0 ? std::strchr(word, '=') : nullptr;
    for (const PelmoOption& o : usage_.options) {
      if (!eq || !o.long_name || o.value != PELMO_NO_VALUE) continue;
      const size_t n = std::strlen(o.long_name);
      if (static_cast<size_t>(eq - word) == 2 + n && std::strncmp(word + 2, o.long_name, n) == 0) {
        if (quiet_) return stop(PELMO_UNUSABLE);
        const std::string what = std::string("--") + o.long_name + " takes no value";
        return stop(pelmo_usage_error(command_, what.c_str(), word));
      }
    }
    return unknown();  // no such option, or a cut name of two
  }
  if (got == HELP || got == 'h') {
    if (std::strcmp(word, got == 'h' ? "-h" : "--help") != 0) return unknown();
    help = true;
    if (!quiet_) pelmo_print_usage(usage_, stdout);
    return stop(PELMO_OK);
  }
  if (got == ':') {
    const PelmoOption* o = line_of(optopt);
    if (!o || !whole(*o, optopt >= LONG_BASE)) return unknown();
    if (quiet_) return stop(PELMO_UNUSABLE);
    if (o->value == PELMO_SECONDS) return stop(pelmo_wait_value(command_, nullptr, &seconds));
    return stop(pelmo_usage_error(command_, o->missing ? o->missing : "missing value for", word));
  }
  const PelmoOption* o = line_of(got);
  if (!o || !whole(*o, got >= LONG_BASE)) return unknown();
  value = optarg;
  if (o->value == PELMO_SECONDS) {
    if (quiet_) return o->id;
    if (const int bad = pelmo_wait_value(command_, optarg, &seconds)) return stop(bad);
  }
  return o->id;
}

bool pelmo_options_want_help(const PelmoUsage& usage, int argc, char** argv) {
  PelmoArgs args("", usage, argc, argv, true);
  for (;;) {
    const int got = args.next();
    if (got == PELMO_ARG_END) return false;
    if (got == PELMO_ARG_STOP && args.help) return true;
  }
}

void pelmo_print_usage(const PelmoUsage& usage, FILE* to) {
  std::string out = usage.head;
  for (const PelmoOption& o : usage.options) {
    if (!o.help) continue;
    std::string label = o.label ? o.label : typed(o) + (o.value_name ? std::string(" ") + o.value_name : "");
    out += "  " + label;
    const char* line = o.help;
    if (*line == '\n') {
      ++line;
      out += "\n" + std::string(static_cast<size_t>(usage.column), ' ');
    } else {
      // A label that reaches the column is followed by two spaces.
      const size_t at = 2 + label.size();
      out += at < static_cast<size_t>(usage.column) ? std::string(usage.column - at, ' ') : "  ";
    }
    for (;;) {
      const char* end = std::strchr(line, '\n');
      out.append(line, end ? static_cast<size_t>(end - line) : std::strlen(line));
      out += '\n';
      if (!end) break;
      line = end + 1;
      out += std::string(static_cast<size_t>(usage.column), ' ');
    }
  }
  if (usage.tail) out += usage.tail;
  std::fputs(out.c_str(), to);
}

void pelmo_print_option_words(const PelmoUsage& usage, FILE* to) {
  std::string out;
  const auto add = [&](const std::string& word, const PelmoOption& o) {
    out += (out.empty() ? "" : " ") + word + (o.value != PELMO_NO_VALUE ? "=" : "");
  };
  for (const PelmoOption& o : usage.options) {
    if (o.long_name) add(std::string("--") + o.long_name, o);
    if (o.short_name) add(std::string("-") + o.short_name, o);
  }
  std::fputs(out.c_str(), to);
}

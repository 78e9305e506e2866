// The console sink writing to files: CR LF written as LF (also when the CR
// ends one write and the LF starts the next), a CR alone kept, characters
// split between writes kept whole, no colour or bell, and text for standard
// error kept apart from standard output in program order; and the console
// diverted while a full screen owns the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/console_out.h"
#include "support/show_bytes.h"
#include "support/temp_dir.h"

namespace {

// Descriptor fd goes to the file path until the end of the scope.
struct Redirect {
  int fd;
  int saved;
  Redirect(int which, const std::string& path) : fd(which) {
    std::fflush(nullptr);
    saved = ::dup(fd);
    int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(f, fd);
    ::close(f);
  }
  ~Redirect() {
    host_console_flush();
    ::dup2(saved, fd);
    ::close(saved);
  }
};

// What a diversion was given: the text as it came, a bell as "<bell>".
std::string g_diverted;
void divert_hold(const char* sjis, size_t n) { g_diverted.append(sjis, n); }
void divert_bell() { g_diverted += "<bell>"; }
constexpr HostConsoleDiversion kDiversion = {divert_hold, divert_bell};

// One step of a run: text, a colour sequence (starts with ESC), a bell
// ("\a" alone), a switch of stream ("<err>", "<out>"), or the start or end
// of a diversion ("<divert>", "<undivert>").
void step(const std::string& s) {
  if (s == "<divert>" || s == "<undivert>") {
    host_console_divert(s == "<divert>" ? &kDiversion : nullptr);
  } else if (s == "<err>" || s == "<out>") {
    host_console_to_error(s == "<err>");
  } else if (!s.empty() && s[0] == '\x1b') {
    host_console_color(s.c_str());
  } else if (s == "\a") {
    host_bell();
  } else {
    host_console_write(s.data(), s.size());
  }
}

struct Streams {
  std::string out, err;
};

// The bytes the steps leave in standard output and standard error when both
// are files.
Streams run_to_files(const std::vector<std::string>& steps) {
  TempDir dir;
  {
    Redirect out(STDOUT_FILENO, dir.file("out"));
    Redirect err(STDERR_FILENO, dir.file("err"));
    host_console_capture(nullptr);  // look at the streams anew
    for (const std::string& s : steps) step(s);
    host_console_to_error(false);
  }
  host_console_capture(nullptr);
  return {read_file_bytes(dir.file("out")), read_file_bytes(dir.file("err"))};
}

std::string shown(const std::vector<std::string>& steps) {
  std::string s;
  for (const auto& w : steps) s += "[" + show(w) + "]";
  return s;
}

TEST(ConsoleToFiles, LineEndsColoursAndBells) {
  const std::string a_kana = "\xE3\x81\x82";  // U+3042, Shift-JIS 82A0h, in UTF-8
  struct Case {
    std::vector<std::string> steps;
    std::string out;
  };
  const Case cases[] = {
      {{"a\r\n"}, "a\n"},
      {{"a\r\nb\r\n"}, "a\nb\n"},
      {{"a\r", "\nb"}, "a\nb"},
      {{"a\r", "b"}, "a\rb"},
      {{"a\r"}, "a\r"},
      {{"a\r\r\n"}, "a\r\n"},
      {{"\r\n\r\n"}, "\n\n"},
      {{"a\n"}, "a\n"},
      {{"\x82", "\xA0\r\n"}, a_kana + "\n"},
      {{"x\r", "\x82\xA0"}, "x\r" + a_kana},
      {{"x\r\x82", "\xA0\n"}, "x\r" + a_kana + "\n"},
      // A CR right after a lead byte is that character's second byte.
      {{"\x82\r\n"}, "??\n"},
      {{"\x82", "\r\n"}, "??\n"},
      {{"a\x82\r"}, "a??"},
      {{"a\r", "\r\n"}, "a\r\n"},
      {{"a\r", "", "\n"}, "a\n"},
      {{"\r\n\x82\xA0\r\n\r"}, "\n" + a_kana + "\n\r"},
      {{"\x1b[41m", "red\r\n", "\x1b[m"}, "red\n"},
      {{"\a", "ring\r\n"}, "ring\n"},
  };
  for (const Case& c : cases) {
    Streams got = run_to_files(c.steps);
    EXPECT_EQ(show(got.out), show(c.out)) << shown(c.steps);
    EXPECT_EQ(got.err, "") << shown(c.steps);
  }
}

TEST(ConsoleToFiles, StandardErrorGetsOnlyWhatIsMeantForIt) {
  struct Case {
    std::vector<std::string> steps;
    std::string out, err;
  };
  const Case cases[] = {
      {{"echo\r\n", "<err>", "\x1b[41m", "failed\r\n", "\a", "usage\r\n"}, "echo\n", "failed\nusage\n"},
      {{"a\r\n", "<err>", "b\r\n", "<out>", "c\r\n", "<err>", "d\r\n"}, "a\nc\n", "b\nd\n"},
  };
  for (const Case& c : cases) {
    Streams got = run_to_files(c.steps);
    EXPECT_EQ(show(got.out), show(c.out)) << shown(c.steps);
    EXPECT_EQ(show(got.err), show(c.err)) << shown(c.steps);
  }
}

// While diverted, neither stream gets anything: text and bells go to the
// diversion as written (Shift-JIS, CR LF), colours nowhere; after it the
// streams get the text again.
TEST(ConsoleDiverted, TextAndBellsGoToTheDiversionOnly) {
  struct Case {
    std::vector<std::string> steps;
    std::string out, err, diverted;
  };
  const Case cases[] = {
      {{"before\r\n", "<divert>", "held\r\n", "\a", "\x1b[41m", "\x82\xA0", "<undivert>", "after\r\n"},
       "before\nafter\n",
       "",
       "held\r\n<bell>\x82\xA0"},
      {{"<divert>", "<err>", "failed\r\n", "<undivert>", "usage\r\n"}, "", "usage\n", "failed\r\n"},
  };
  for (const Case& c : cases) {
    g_diverted.clear();
    Streams got = run_to_files(c.steps);
    host_console_divert(nullptr);
    EXPECT_EQ(show(got.out), show(c.out)) << shown(c.steps);
    EXPECT_EQ(show(got.err), show(c.err)) << shown(c.steps);
    EXPECT_EQ(show(g_diverted), show(c.diverted)) << shown(c.steps);
  }
}

}  // namespace

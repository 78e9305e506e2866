// The console while a child process has taken the terminal (a pseudo-terminal
// stands for the user's): what the program prints meanwhile stays off the
// full screen and comes out, in order, once the terminal is given back.
#include "term/terminal.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "host/console_out.h"
#include "support/child_process.h"

namespace {

constexpr char kLeave[] = "\x1b[?1049l";

void print_while_taken(int, int) {
  host_console_puts("before\r\n");
  host_console_flush();
  std::string why;
  if (term_open("the test", &why) != 0) _exit(3);
  host_console_puts("first ");
  host_console_puts("second\r\n");
  host_bell();
  term_close();
  host_console_puts("after\r\n");
  host_console_flush();
}

TEST(TerminalConsole, TextPrintedWhileTakenComesOutWhenGivenBack) {
  Child c = child_start(true, print_while_taken);
  ASSERT_GT(c.pid, 0);
  std::string shown;
  const int status = child_finish(&c, &shown);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << child_describe_status(status);
  const size_t leave = shown.find(kLeave);
  ASSERT_NE(leave, std::string::npos) << shown;
  const std::string on_screen = shown.substr(0, leave), after = shown.substr(leave);
  EXPECT_EQ(on_screen.find("first"), std::string::npos) << "the text reached the full screen";
  EXPECT_NE(on_screen.find("before"), std::string::npos);
  // The bell is the terminal's own while it is taken.
  EXPECT_NE(on_screen.find('\a'), std::string::npos);
  const size_t held = after.find("first second\r");
  ASSERT_NE(held, std::string::npos) << after;
  EXPECT_NE(after.find("after\r", held), std::string::npos) << after;
  close(c.master);
}

}  // namespace

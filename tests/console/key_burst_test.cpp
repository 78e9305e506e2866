// A burst of keys (a paste) through the real terminal layer, on a
// pseudo-terminal: the screen is drawn when the input has run dry, not after
// every key.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "console/keys.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "support/child_process.h"
#include "term/terminal.h"

namespace {

constexpr int KEYS = 40;

// Times the shown cursor is put back after a draw, and so the draws that
// changed the screen (and the giving back of the terminal).
int cursor_shows(const std::string& out) {
  int n = 0;
  for (size_t at = out.find("\x1b[?25h"); at != std::string::npos; at = out.find("\x1b[?25h", at + 1)) ++n;
  return n;
}

// A 50-byte field edited with keys from the terminal; status 0 when it ended
// with what was typed.
void edit_field(int, int) {
  std::string why;
  if (term_open("Pelmaint", &why) != 0) _exit(3);
  kbd_use_terminal();
  scr_clear();
  char field[51];
  std::memset(field, ' ', 50);
  field[50] = '\0';
  int result = line_input(4, 13, 14, 14, 7, field);
  term_close();
  _exit(result == KEY_CR + 256 && std::string(field, KEYS) == std::string(KEYS, 'x') ? 0 : 4);
}

TEST(KeyBurst, ScreenIsDrawnOnlyWhenNoInputIsWaiting) {
  Child c = child_start(true, edit_field);
  ASSERT_GT(c.pid, 0);
  std::string before;
  ASSERT_TRUE(child_read_terminal(&c, "\x1b[?25h", &before)) << "the field was not drawn";
  std::string burst = std::string(KEYS, 'x') + "\r";
  ASSERT_EQ(write(c.master, burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
  std::string after;
  int status = child_finish(&c, &after);
  close(c.master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << child_describe_status(status);
  // The keys arrive together (one write), so they are read in one go or a
  // few: a draw after the last and the giving back, not one per key.
  EXPECT_LE(cursor_shows(after), 4) << "draws during a burst of " << KEYS << " keys";
}

}  // namespace

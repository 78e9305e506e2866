#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "host/console_out.h"
#include "maint/ask_yes_no.h"
#include "support/key_script.h"
#include "support/screen_text.h"

namespace {

// Keys are typed as UTF-8, as the terminal sends them; plain literals are
// compiled to Shift-JIS.
const char* utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

struct AskCase {
  const char* name;
  KeyScript keys;
  int expected;
  int refused;  // keys beeped at before the answer
};

AskCase ask_case(const char* name, KeyScript keys, int expected, int refused) {
  return AskCase{name, keys, expected, refused};
}

TEST(AskYesNo, AcceptsOnlyYesAndNoKeys) {
  const AskCase cases[] = {
      ask_case("Y", KeyScript().text("Y"), 1, 0),
      ask_case("y", KeyScript().text("y"), 1, 0),
      ask_case("kana n (DDh)", KeyScript().text(utf8(u8"ﾝ")), 1, 0),
      ask_case("N", KeyScript().text("N"), 0, 0),
      ask_case("n", KeyScript().text("n"), 0, 0),
      ask_case("kana mi (D0h)", KeyScript().text(utf8(u8"ﾐ")), 0, 0),
      ask_case("Esc then Y", KeyScript().key(KEY_ESC).text("Y"), 1, 1),
      ask_case("Enter then n", KeyScript().key(KEY_CR).text("n"), 0, 1),
      ask_case("other letters", KeyScript().text("xoqN"), 0, 3),
      ask_case("full-width Y is two bytes", KeyScript().text(utf8(u8"Ｙy")), 1, 2),
      ask_case("space, digit", KeyScript().text(" 1y"), 1, 2),
  };
  for (const AskCase& c : cases) {
    std::string console;
    host_console_capture(&console);
    scr_clear();
    c.keys.use();
    int answer = ask_yes_no(15, 2);
    host_console_capture(nullptr);
    EXPECT_EQ(answer, c.expected) << c.name;
    EXPECT_EQ(std::count(console.begin(), console.end(), '\a'), c.refused) << c.name;
    EXPECT_EQ(kbd_script_left(), 0) << c.name;
    EXPECT_EQ(screen_sjis(2, 15, 25), std::string("確認して下さい (Y/N)  ") + (c.expected ? "Yes" : "No ")) << c.name;
    EXPECT_EQ(screen_attr(2, 15), scr_colour_attr(36)) << c.name;
    EXPECT_EQ(screen_attr(21, 15), scr_colour_attr(36)) << c.name;
    EXPECT_EQ(screen_attr(24, 15), scr_colour_attr(7)) << c.name;
    EXPECT_EQ(screen_attr(26, 15), scr_colour_attr(7)) << c.name;
  }
}

TEST(AskYesNo, PromptStandsWhereTheCallerSays) {
  scr_clear();
  KeyScript().text("y").use();
  ask_yes_no(20, 40);
  EXPECT_EQ(screen_sjis(40, 20, 25), "確認して下さい (Y/N)  Yes");
}

}  // namespace

// A control character that a table holds (written by an older program, or
// by a program that takes no care) never reaches a terminal as the byte:
// show and search print it as \xNN, in a field, a caption and a memo line
// (whose tabs stand); check names the field that holds one; the JSON forms
// escape it as JSON does.
#include <gtest/gtest.h>

#include <string>

#include "pelmo/cli/visible.h"
#include "pelmo/pelmo_fixture.h"

namespace {

// Every byte of text below 20h (and 7Fh) other than LF, and other than
// the tabs when tabs_allowed.
std::string controls_in(const std::string& text, bool tabs_allowed) {
  std::string found;
  for (const char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b < 0x20 || b == 0x7F) && b != '\n' && !(tabs_allowed && b == '\t')) found += std::to_string(b) + " ";
  }
  return found;
}

class VisibleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SampleDb db;
    db.captions[0] = "cap\x1b[7m";
    // Record 3: a name that sets the terminal's title; record 4: a value
    // with a line end (which would split a line of output) and DEL; their
    // memo texts: an escape, a tab, a lone CR.
    add_record(db, {"a\x1b]0;owned\x07", "1", "26-12-20", "11:30:00", "owned one"},
               "first\tline\r\nred \x1b[31mowned\r\nx\ry");
    add_record(db, {"B.TXT", "2", "26-12-20", "11:30:00", "owned\ntwo\x7f"}, "plain owned");
    ASSERT_EQ(sample_build(dir.file("T.DBF").c_str(), db), 0);
  }
  int pelmo(const std::string& args, std::string* out, std::string* err = nullptr) {
    std::string e;
    return run_program(dir.path, "pelmo " + args, out, err ? err : &e);
  }
  TempDir dir;
};

TEST_F(VisibleTest, ShowPrintsEachStoredControlAsAnEscape) {
  std::string out;
  ASSERT_EQ(pelmo("show T.DBF", &out), 0);
  EXPECT_EQ(controls_in(out, true), "") << out;
  for (const char* shown : {"  a\\x1B]0;owned\\x07\n", "cap\\x1B[7m  owned one\n", "owned\\x0Atwo\\x7F\n",
                            "    first\tline\n", "    red \\x1B[31mowned\n", "    x\\x0Dy\n"}) {
    EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
  }
  // JSON escapes them its own way.
  ASSERT_EQ(pelmo("show T.DBF --json", &out), 0);
  EXPECT_EQ(controls_in(out, false), "") << out;
  EXPECT_NE(out.find("\"FILENAME\":\"a\\u001b]0;owned\\u0007\""), std::string::npos) << out;
}

TEST_F(VisibleTest, SearchPrintsEachStoredControlAsAnEscape) {
  std::string out;
  ASSERT_EQ(pelmo("search T.DBF owned", &out), 0);
  EXPECT_EQ(controls_in(out, true), "") << out;
  EXPECT_EQ(out,
            "3:FILENAME:a\\x1B]0;owned\\x07\n"
            "3:cap\\x1B[7m:owned one\n"
            "3:memo:2:red \\x1B[31mowned\n"
            "4:cap\\x1B[7m:owned\\x0Atwo\\x7F\n"
            "4:memo:1:plain owned\n");
  ASSERT_EQ(pelmo("search T.DBF owned --json", &out), 0);
  EXPECT_EQ(controls_in(out, false), "") << out;
}

TEST_F(VisibleTest, CheckNamesTheFieldsThatHoldAControl) {
  std::string out;
  EXPECT_EQ(pelmo("check T.DBF", &out), 1);
  EXPECT_EQ(controls_in(out, false), "") << out;
  for (const char* said : {"record 1, FIELD_A: byte 4 is the control character \\x1B",
                           "record 3, FILENAME: byte 2 is the control character \\x1B",
                           "record 4, FIELD_A: byte 6 is the control character \\x0A"}) {
    EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
  }
  EXPECT_NE(out.find("3 problems found"), std::string::npos) << out;
  ASSERT_EQ(pelmo("check T.DBF --json", &out), 1);
  EXPECT_NE(out.find("\"kind\":\"control\",\"record\":3,\"field\":\"FILENAME\""), std::string::npos) << out;
}

// What a terminal acts on becomes \xNN, each byte of it: C0 controls, DEL,
// a C1 control's UTF-8 form and a byte 80h to 9Fh that is part of no
// character (a terminal that reads 8-bit codes takes 9Bh for ESC [).
// Every other character, and a byte that is no UTF-8 from A0h up, stands.
TEST(VisibleAppend, WhatATerminalActsOnIsShownAsItsBytes) {
  const struct {
    std::string text;
    bool keep_tabs;
    std::string shown;
  } cases[] = {
      {"plain \\ text", false, "plain \\ text"},
      {"a\tb\x1B[2J\x7F", false, "a\\x09b\\x1B[2J\\x7F"},
      {"a\tb\r", true, "a\tb\\x0D"},
      {"A\xC2\x9B"
       "2J.TXT",
       false, "A\\xC2\\x9B2J.TXT"},  // U+009B, CSI
      {"\xC2\x80\xC2\x85\xC2\x9F\xC2\xA0", false, "\\xC2\\x80\\xC2\\x85\\xC2\\x9F\xC2\xA0"},
      {"x\x9By\x85", false, "x\\x9By\\x85"},  // bytes of no character
      // A cut sequence: its lead E3h stands, its 81h is part of no character.
      {"ABC\xFF.TXT\xE3\x81", false, "ABC\xFF.TXT\xE3\\x81"},
      // Continuation bytes 80h to 9Fh of longer characters are theirs: 逸 E9 80 B8, 髙 E9 AB 99.
      {"\xE9\x80\xB8\xE9\xAB\x99\xF0\x9F\x98\x80", false, "\xE9\x80\xB8\xE9\xAB\x99\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    std::string out = "> ";
    visible_append(c.text.data(), c.text.size(), c.keep_tabs, &out);
    EXPECT_EQ(out, "> " + c.shown) << c.text;
  }
}

}  // namespace

// A control character that a table holds (written by an older program, or
// by a program that takes no care) never reaches a terminal as the byte:
// show and search print it as \xNN, in a field, a caption and a memo line
// (whose tabs stand); check names the field that holds one; the JSON forms
// escape it as JSON does.
#include <gtest/gtest.h>

#include <string>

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
    add_record(db, {"a\x1b]0;owned\x07", "1", "26-12-20", "11:30:00", "owned one"}, "first\tline\r\nred \x1b[31mowned\r\nx\ry");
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

}  // namespace

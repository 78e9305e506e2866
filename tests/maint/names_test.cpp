#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "db/memo.h"
#include "jobs/names.h"
#include "maint/job_name_check.h"

namespace {

struct UpperCase {
  std::string in;
  std::string out;
};

TEST(NameUpper, UpperCasesLettersSkipsDoubleByteKeepsSpaces) {
  const UpperCase cases[] = {
      {"b:\\x.dbf", "B:\\X.DBF"},
      {"a:\\data.dbf   ", "A:\\DATA.DBF   "},
      // A space is part of a Linux name.
      {"A.DBF X", "A.DBF X"},
      {"/home/u/my data/x.dbf", "/HOME/U/MY DATA/X.DBF"},
      {"/home/u/pelmo.dbf", "/HOME/U/PELMO.DBF"},
      {"azAZ09_{}`", "AZAZ09_{}`"},
      // Second bytes 61h-7Ah of double-byte characters stay as they are.
      {"\x83\x61\x83\x7A.dbf", "\x83\x61\x83\x7A.DBF"},
      {"\xE0\x61x", "\xE0\x61X"},
      // FDh-FFh are stepped over with the byte after them, like lead bytes.
      {"\xFD\x61x", "\xFD\x61X"},
      {"\xFF\x7Ax", "\xFF\x7AX"},
      // An ideographic space (81h 40h) stays.
      {"a\x81\x40"
       "b c",
       "A\x81\x40"
       "B C"},
      // A lead byte directly before the end ends the walk.
      {"ab\x83", "AB\x83"},
      {" abc", " ABC"},
      {"", ""},
      // Half-width katakana are single bytes and stay.
      {"\xCDx", "\xCDX"},
  };
  for (const UpperCase& c : cases) {
    std::string buf = c.in;
    name_upper(buf.data());
    EXPECT_EQ(std::string(buf.c_str()), c.out) << "input: " << c.in;
  }
}

struct DbfCase {
  std::string name;
  int expected;
};

TEST(NameHasDbf, FindsDbfWhereACharacterStartsInAnyCase) {
  const DbfCase cases[] = {
      {"/d/NEW.DBF", 1},
      {"/d/new.dbf", 1},
      {"/d/New.DbF", 1},
      {"/d/x.DBF.bak", 1},
      {"/d/NEW.DAT", 0},
      {"/d/NEW.DB", 0},
      {"/d/NEWDBF", 0},
      // A space is part of the name.
      {"/d/x .DBF", 1},
      {"/home/u/my data/x.DBF", 1},
      // 81h 2Eh is no character start for the ".": the second byte of 81h.
      {"/d/x\x81.DBF", 0},
      {"/d/x\x81\x40.DBF", 1},
      {"", 0},
  };
  for (const DbfCase& c : cases) EXPECT_EQ(name_has_dbf(c.name.c_str()), c.expected) << "name: " << c.name;
}

TEST(NameHasDbf, LeavesTheNameAsTyped) {
  char name[] = "/d/new.dbf x";
  EXPECT_EQ(name_has_dbf(name), 1);
  EXPECT_STREQ(name, "/d/new.dbf x");
}

struct PathCase {
  std::string name;
  int expected;
};

TEST(NameIsFullPath, OnlyAnAbsolutePathCounts) {
  const PathCase cases[] = {
      {"/d/NEW.DBF", 1},  {"/", 1},         {"NEW.DBF", 0},   {"d/NEW.DBF", 0},
      {"A:\\NEW.DBF", 0}, {"./NEW.DBF", 0}, {"~/NEW.DBF", 0},
  };
  for (const PathCase& c : cases) EXPECT_EQ(name_is_full_path(c.name.c_str()), c.expected) << "name: " << c.name;
}

struct GiveUpCase {
  std::string name;
  int key;
  int expected;
};

TEST(NameGivenUp, FirstByteOrEscGivesUp) {
  const GiveUpCase cases[] = {
      {"/d/A.DBF", KEY_CR, 0}, {"/d/A.DBF", KEY_CR + 256, 0}, {"/d/A.DBF", KEY_DOWN, 0},
      {"/d/A.DBF", KEY_F1, 0}, {"/d/A.DBF", KEY_ESC, 1},      {"/d/A.DBF", KEY_ESC + 256, 1},
      {"     ", KEY_CR, 1},    {" /d/A.DBF", KEY_CR, 1},      {"\t/d", KEY_CR, 1},
      {"!x", KEY_CR, 0},       {"\x83\x66/x.DBF", KEY_CR, 1}, {"\xCDx", KEY_CR, 1},
      {"", KEY_CR, 1},
  };
  for (const GiveUpCase& c : cases)
    EXPECT_EQ(name_given_up(c.name.c_str(), c.key), c.expected) << "name: '" << c.name << "' key " << c.key;
}

TEST(MaintTakeName, TheNameEndsAtTheLastByteThatIsNoSpace) {
  struct Case {
    std::string field;  // as line_input leaves it: padded with spaces
    std::string name;
  };
  const Case cases[] = {
      {"/d/A.DBF" + std::string(42, ' '), "/d/A.DBF"},
      {"/home/u/my data/A.DBF" + std::string(10, ' '), "/home/u/my data/A.DBF"},
      // /d/目録 2026.DBF in Shift-JIS: the second bytes are never a space.
      {"/d/\x96\xDA\x98\x5E 2026.DBF   ", "/d/\x96\xDA\x98\x5E 2026.DBF"},
      {"/d/a  b.DBF ", "/d/a  b.DBF"},
      {"/d/A.DBF", "/d/A.DBF"},
  };
  for (const Case& c : cases) {
    std::string buf = c.field;
    ASSERT_EQ(maint_take_name(buf.data(), KEY_CR), 1) << c.field;
    EXPECT_EQ(std::string(buf.c_str()), c.name) << "field: '" << c.field << "'";
    EXPECT_EQ(name_has_dbf(buf.c_str()), 1) << "a name with a space has its .DBF: " << c.name;
  }
}

struct MemoCase {
  std::string table;
  std::string memo;
};

TEST(NameMemoOf, LastCharacterBecomesTKeepingItsCase) {
  const MemoCase cases[] = {
      {"/d/NEW.DBF", "/d/NEW.DBT"}, {"/d/new.dbf", "/d/new.dbt"}, {"/d/New.DbF", "/d/New.DbT"},
      {"/d/x.DBF.1", "/d/x.DBF.T"}, {"/d/x.dbf_", "/d/x.dbfT"},
  };
  for (const MemoCase& c : cases) EXPECT_EQ(name_memo_of(c.table.c_str()), c.memo) << "table: " << c.table;
  EXPECT_EQ(name_memo_of(""), "");
}

TEST(NameMemoOf, AnyLengthFits) {
  std::string table = "/" + std::string(300, 'a') + ".dbf";
  std::string memo = name_memo_of(table.c_str());
  ASSERT_EQ(memo.size(), table.size());
  EXPECT_EQ(memo.back(), 't');
  EXPECT_EQ(memo.substr(0, memo.size() - 1), table.substr(0, table.size() - 1));
}

}  // namespace

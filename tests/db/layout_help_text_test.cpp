// The structure of the help text: line count, widths, indents, headings,
// ending, and bytes that would break the memo text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/layout.h"
#include "host/sjis_lead.h"

namespace {

const std::string INDENT = "\x81\x40\x81\x40";

// Lines ended by CR LF; whatever follows the last CR LF is returned as a
// final extra element (empty when the text ends in CR LF).
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
    lines.push_back(text.substr(start, at - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

class HelpText : public ::testing::Test {
 protected:
  std::string text = LAYOUT_HELP_TEXT;
  std::vector<std::string> lines = lines_of(text);
};

TEST_F(HelpText, ThirtyFourLinesEndingInAnEmptyLine) {
  ASSERT_EQ(lines.back(), "") << "the text ends with CR LF";
  lines.pop_back();
  EXPECT_EQ(lines.size(), 34u);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
  EXPECT_GE(text.size(), 1300u);
  EXPECT_LE(text.size(), 1700u);
}

// A NUL inside would end the string early, which the line count catches.
TEST_F(HelpText, NoByteThatBreaksAMemoTextOrALine) {
  EXPECT_EQ(text.find('\x1A'), std::string::npos);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find_first_of("\r\n"), std::string::npos) << "bare CR or LF in line " << i + 1;
    EXPECT_LE(lines[i].size(), 72u) << "line " << i + 1 << ": " << lines[i];
    // Every double-byte character is whole within its line.
    for (size_t j = 0; j < lines[i].size(); ++j) {
      if (sjis_lead_byte(static_cast<unsigned char>(lines[i][j]))) {
        EXPECT_LT(j + 1, lines[i].size()) << "split character at the end of line " << i + 1;
        ++j;
      }
    }
  }
}

TEST_F(HelpText, TitleDateAndWarning) {
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], std::string(11, ' ') + "《Ｐｅｌｍｏｒａ　Ｖｅｒ１．１　ヘルプファイル》");
  EXPECT_EQ(lines[1], "");
  const std::string& date = lines[2];
  ASSERT_GT(date.size(), 52u);
  EXPECT_EQ(date.substr(0, 52), std::string(52, ' '));
  std::string year = "年", month = "月", made = "制作";
  size_t y = date.find(year);
  ASSERT_EQ(y, 56u) << date;
  EXPECT_EQ(date.find_first_not_of("0123456789", 52), 56u);
  size_t m = date.find(month, y);
  ASSERT_NE(m, std::string::npos);
  EXPECT_EQ(date.find_first_not_of("0123456789", y + year.size()), m);
  EXPECT_EQ(date.substr(m + month.size()), made);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4].substr(0, 4), INDENT);
  EXPECT_EQ(lines[5].substr(0, 4), INDENT);
  EXPECT_EQ(lines[6], "");
}

TEST_F(HelpText, FourSectionsWithIndentedBodies) {
  struct Section {
    const char* heading;
    size_t body_lines;
  } sections[] = {{"１．走行環境", 2}, {"２．ディスクの環境", 5}, {"３．扱うファイルについて", 9}, {"★　お願い", 3}};
  size_t at = 7;
  for (const Section& s : sections) {
    ASSERT_LT(at + s.body_lines, lines.size()) << s.heading;
    EXPECT_EQ(lines[at], s.heading);
    for (size_t i = 1; i <= s.body_lines; ++i) {
      const std::string& body = lines[at + i];
      EXPECT_EQ(body.substr(0, 4), INDENT) << "line " << at + i + 1 << " of " << s.heading;
      EXPECT_GT(body.size(), 4u) << "line " << at + i + 1;
    }
    EXPECT_EQ(lines[at + s.body_lines + 1], "") << "after " << s.heading;
    at += s.body_lines + 2;
  }
  EXPECT_EQ(at, 34u);
}

TEST_F(HelpText, NamesTheFilesAndTheUtility) {
  for (const char* word : {"Pelmaint", ".DBF", ".DBT", "PELMO.$WK", "100KB", "RUN"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
}

}  // namespace

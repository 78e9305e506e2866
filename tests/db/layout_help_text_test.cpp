// The help text: its exact lines against a golden file (UTF-8, one line a
// line, tests/db/help_text.golden), and the bytes that would break a memo
// text or a line of the help screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/layout.h"
#include "host/charset.h"
#include "host/sjis_lead.h"
#include "support/temp_dir.h"

namespace {

// Lines ended by CR LF; whatever follows the last CR LF is returned as a
// final extra element (empty when the text ends in CR LF).
std::vector<std::string> lines_of(const std::string& text, const std::string& end = "\r\n") {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size()) {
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

// Every line as the golden file has it, and the whole text exactly its bytes
// in Shift-JIS with CR LF line ends.  A change of the text changes the golden
// file with it.
TEST_F(HelpText, IsTheGoldenFileLineByLine) {
  const std::string golden = read_file_bytes(std::string(PELMO_SOURCE_DIR) + "/tests/db/help_text.golden");
  ASSERT_FALSE(golden.empty()) << "tests/db/help_text.golden was not found";
  const std::vector<std::string> want = lines_of(golden, "\n");
  ASSERT_EQ(lines.size(), want.size()) << "lines in the text and in the golden file (the last one empty in both)";
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(sjis_to_utf8(lines[i].data(), lines[i].size()), want[i]) << "line " << i + 1;
  std::string crlf;
  for (size_t i = 0; i < want.size(); ++i) crlf += want[i] + (i + 1 < want.size() ? "\r\n" : "");
  std::string sjis;
  ASSERT_TRUE(utf8_to_sjis(crlf.data(), crlf.size(), &sjis));
  // The lines above show where they differ; this holds every byte.
  EXPECT_TRUE(sjis == text) << "the text is not the golden file in Shift-JIS with CR LF line ends";
}

// A NUL inside would end the string early, which the golden file catches.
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

}  // namespace

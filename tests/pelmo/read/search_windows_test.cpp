// pelmo search through memo texts longer than one window of the memo file:
// every line that holds the word is found, whatever the window boundaries
// cut (the word, a double-byte character, a CR LF), with its right number,
// a line longer than a window is printed whole, and a long text is searched
// in memory far below its size.
#include <gtest/gtest.h>

#include <string>

#include "host/charset.h"
#include "pelmo/cli/json.h"
#include "pelmo/cli/visible.h"
#include "pelmo/pelmo_fixture.h"
#include "pelmo/read/text_match.h"
#include "support/file_bytes.h"
#include "support/show_bytes.h"

namespace {

// Full-width ｎｅｅｄｌｅ, which --fold-width matches with "needle".
const std::string WIDE_NEEDLE = "\x82\x8E\x82\x85\x82\x85\x82\x84\x82\x8C\x82\x85";

// About `bytes` bytes of lines of every length (so that the word stands at
// every offset from a window's boundary), with double-byte characters (表
// and ソ end in 5Ch), a tab, ends of each kind (CR LF, LF, a lone CR), the
// word in plain and full-width letters, in capitals now and then, and a
// line longer than a window with the word at both ends.  Every other
// stretch of 200,000 bytes is short lines that each hold the word once, so
// that a window's end cuts a word.
std::string lines_text(size_t bytes) {
  std::string t;
  for (int i = 0; t.size() < bytes; ++i) {
    if (t.size() / 200000 % 2 == 0) {
      t += std::string(static_cast<size_t>(i % 3), 'x') + (i % 2 ? WIDE_NEEDLE : "needle") + (i % 4 ? "\n" : "\r\n");
      continue;
    }
    std::string line(static_cast<size_t>(i * 37 % 601), 'x');
    for (size_t k = 5; k + 2 < line.size(); k += 41) line.replace(k, 2, i % 2 ? "\x95\x5C" : "\x83\x5C");
    if (i % 3 == 0) line.insert(std::min<size_t>(line.size(), 3), i % 9 == 0 ? "NeeDle" : "needle");
    if (i % 5 == 0) line += "\t" + WIDE_NEEDLE;
    if (i % 7 == 0) line += "needl";  // half a word at the end of a line
    if (i == 400) line = "needle " + std::string(300000, 'y') + "\x95\x5C needle";
    t += line;
    const char* ends[] = {"\r\n", "\n", "\r", "\r\n"};
    t += ends[i % 4];
  }
  return t;
}

// What pelmo search printed, one line per line that holds the word, from
// the text held whole and cut into its lines (LF, CR LF or a lone CR ends
// one).
std::string expected(int64_t record, const std::string& sjis, const std::string& word, bool fold, bool json) {
  TextMatcher m;
  text_matcher_init(&m, word, fold);
  std::string out;
  int64_t line = 1;
  for (size_t at = 0; at <= sjis.size();) {
    size_t end = sjis.find_first_of("\r\n", at);
    if (end == std::string::npos) end = sjis.size();
    const std::string text = sjis.substr(at, end - at);
    if (text_find(m, text.data(), text.size()) != TEXT_NO_MATCH) {
      const std::string utf8 = sjis_to_utf8(text.data(), text.size());
      if (json) {
        out += "{\"record\":" + std::to_string(record) + ",\"field\":\"memo\",\"line\":" + std::to_string(line) +
               ",\"text\":";
        json_string_n(utf8.data(), utf8.size(), &out);
        out += "}\n";
      } else {
        out += std::to_string(record) + ":memo:" + std::to_string(line) + ":";
        visible_append(utf8.data(), utf8.size(), true, &out);
        out += "\n";
      }
    }
    if (end == sjis.size()) break;
    at = end + (sjis.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    ++line;
  }
  return out;
}

class SearchWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0); }
  TempDir dir;
  std::string dbf = dir.file("T.DBF");
};

TEST_F(SearchWindowsTest, EveryLineWithTheWordIsFoundWhereverTheWindowsEnd) {
  const std::string text = lines_text(size_t{1} << 20);
  put_memo_text(dbf, 4, text);
  const struct {
    const char* options;
    bool fold, json;
  } runs[] = {{"", false, false}, {" --fold-width", true, false}, {" --json", false, true},
              {" --fold-width --json", true, true}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.options);
    std::string out, err;
    ASSERT_EQ(run_program(dir.path, std::string("pelmo search T.DBF needle --memo-only") + run.options, &out, &err), 0)
        << err;
    EXPECT_EQ(err, "");
    const std::string want = expected(4, text, "needle", run.fold, run.json);
    ASSERT_GT(want.size(), size_t{300000});
    EXPECT_TRUE(out == want) << "printed " << out.size() << " bytes, wanted " << want.size();
    if (out != want) {
      size_t d = 0;
      while (d < out.size() && d < want.size() && out[d] == want[d]) ++d;
      ADD_FAILURE() << "first difference at " << d << ":\n"
                    << show(out.substr(d > 100 ? d - 100 : 0, 300)) << "\nwanted\n"
                    << show(want.substr(d > 100 ? d - 100 : 0, 300));
    }
  }
  // A word of double-byte characters, and one that ends in a backslash
  // (a backslash and x never match the second byte of 表 and the x after it).
  const std::string word = "x\x83\x5Cx";
  std::string out, err;
  ASSERT_EQ(run_program(dir.path, "pelmo search T.DBF " + std::string(reinterpret_cast<const char*>(u8"xソx")) +
                                      " --memo-only",
                        &out, &err),
            0)
      << err;
  EXPECT_TRUE(out == expected(4, text, word, false, false)) << show(out.substr(0, 300));
  ASSERT_EQ(run_program(dir.path, "pelmo search T.DBF '\\x' --memo-only", &out, &err), 1) << err;
  EXPECT_EQ(out, "");
}

TEST_F(SearchWindowsTest, ALongTextIsSearchedInMemoryFarBelowItsSize) {
  if (address_space_is_sanitized()) GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
  // 64 MiB of text under 32 MiB of address space: lines, then a last line
  // of 16 MiB with the word at both ends.
  std::string text = lines_text(size_t{48} << 20);
  text += "needle at the start " + std::string(size_t{16} << 20, 'z') + " needle at the end";
  put_memo_text(dbf, 5, text);
  std::string out, err;
  ASSERT_EQ(run_program_limited(dir.path, "pelmo search T.DBF 'needle at' --memo-only", int64_t{32} << 20, &out, &err),
            0)
      << err;
  EXPECT_EQ(err, "");
  const std::string want = expected(5, text, "needle at", false, false);
  ASSERT_GT(want.size(), size_t{16} << 20);
  EXPECT_TRUE(out == want) << "printed " << out.size() << " bytes, wanted " << want.size();
}

}  // namespace

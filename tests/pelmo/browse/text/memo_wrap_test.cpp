// A memo text laid out in the form's width: by whole characters in
// terminal columns, ASCII words kept whole where a space allows, each
// stored line break (CR LF, LF, CR) starting a line, tabs to the next
// multiple of 8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelmo/browse/text/memo_wrap.h"

namespace {

std::vector<std::string> lines_of(const std::string& text, int cols) {
  std::vector<WrapLine> lines;
  memo_wrap(text.data(), text.size(), cols, &lines);
  std::vector<std::string> out;
  for (const WrapLine& l : lines) out.push_back(text.substr(l.start, l.end - l.start));
  return out;
}

struct WrapCase {
  const char* name;
  std::string text;
  int cols;
  std::vector<std::string> lines;
};

TEST(MemoWrap, LinesFitTheWidthByWholeCharacters) {
  const WrapCase cases[] = {
      {"kanji, five to ten columns", "一二三四五六七八九十壱", 10, {"一二三四五", "六七八九十", "壱"}},
      {"a kanji that would stand half past the edge", "ab一二三四", 9, {"ab一二三", "四"}},
      {"ASCII words break after a space", "the quick brown fox", 10, {"the quick ", "brown fox"}},
      {"a line that breaks at spaces goes on after them", "abcd   efgh", 4, {"abcd", "efgh"}},
      {"a word longer than the line is cut", "abcdefghijklmno", 6, {"abcdef", "ghijkl", "mno"}},
      {"kanji after a word break anywhere", "see 東京都庁舎", 8, {"see 東京", "都庁舎"}},
      {"CR LF, LF and a lone CR end lines", "one\r\ntwo\nthree\rfour", 20, {"one", "two", "three", "four"}},
      {"empty lines stay", "a\r\n\r\nb", 20, {"a", "", "b"}},
      {"no empty line after the last break", "a\r\nb\r\n", 20, {"a", "b"}},
      {"an empty text has no lines", "", 20, {}},
      {"a tab goes to the next multiple of 8", "ab\tcdefgh", 10, {"ab\tcd", "efgh"}},
      {"a control byte takes its escape's four columns", std::string("a\x01") + "def", 5, {"a\x01", "def"}},
  };
  for (const WrapCase& c : cases) EXPECT_EQ(lines_of(c.text, c.cols), c.lines) << c.name;
}

}  // namespace

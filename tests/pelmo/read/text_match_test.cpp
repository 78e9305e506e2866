// Finding a word by whole Shift-JIS characters: a table of texts (literals
// here are compiled to Shift-JIS: 表 is 95h 5Ch, ソ 83h 5Ch, ゾ 83h 5Dh), and
// random texts of awkward bytes against a plain character-by-character
// reading.
#include <gtest/gtest.h>

#include "host/sjis_lead.h"
#include "pelmo/read/text_match.h"
#include "support/lcg.h"
#include "support/show_bytes.h"

namespace {

size_t find(const std::string& word, const std::string& text, bool fold_width = false, size_t from = 0,
            size_t* end = nullptr) {
  TextMatcher m;
  text_matcher_init(&m, word, fold_width);
  return text_find(m, text.data(), text.size(), from, end);
}

constexpr size_t NONE = TEXT_NO_MATCH;

TEST(TextMatch, WholeCharactersAndCaseOfAsciiLetters) {
  const std::string pad(20, '.');  // puts a match past the first sixteen offsets
  const struct {
    std::string word, text;
    size_t at;
  } cases[] = {
      {"表", "表計算", 0},
      {"表", "一覧表", 4},
      {"議事録", "会議の議事録です", 6},
      {"ソ", "ソフト", 0},
      {"ソ", "アソ", 2},
      {"ソ", pad + "ソ", 20},
      {"\\", "表", NONE},  // 95h 5Ch: the 5Ch is a second byte
      {"\\", "ソ", NONE},
      {"\\", pad + "表ソ表ソ", NONE},
      {"\\", "A:\\TOOLS", 2},
      {"\\", "ソ\\", 2},
      {"]", "ゾ", NONE},  // 83h 5Dh
      {"]", "ゾ]", 2},
      {"A", "ア", NONE},  // 83h 41h: no letter A in it
      {"a", "ア", NONE},
      {"abc", "xABCy", 1},
      {"ABC", "xabcy", 1},
      {"Ab", pad + "aB", 20},
      {"a", "\x83\x61", NONE},  // a second byte 61h is no letter a
      {"a",
       "\x83\x61"
       "a",
       2},
      // 81h 81h is one character and 81h 5Ch another: the lone 5Ch counts.
      {"\\", "\x81\x81\x5C", 2},
      {"\\", "\x81\x81\x81\x5C", NONE},
      {"\x81\x5C", "\x81\x81\x5C", NONE},
      {"\x81\x5C", "\x81\x81\x81\x5C", 2},
      {"Ａ", "A", NONE},  // full-width letters as they are
      {"Ａ", "ａ", NONE},
      {"Ａ", "xＡ", 1},
      {"x", "", NONE},
      {"long word", "word", NONE},
      {"end", pad + "en", NONE},  // the text ends inside the word
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find(c.word, c.text), c.at) << show(c.word) << " in " << show(c.text);
  }
}

TEST(TextMatch, FoldWidthMatchesFullWidthLettersAndDigitsAsAscii) {
  const struct {
    std::string word, text;
    size_t at, end;
  } cases[] = {
      {"Ａ", "A", 0, 1},     {"Ａ", "ａ", 0, 2},      {"a", "xＡ", 1, 3},
      {"ab", "ＡＢc", 0, 4}, {"ＰＣ", "pc-98", 0, 2}, {"9801", "ＰＣ－９８０１", 6, 14},
      {"表", "表", 0, 2},    {"\\", "ソ", NONE, 0},   {"Ａ", "ア", NONE, 0},
  };
  for (const auto& c : cases) {
    size_t end = 0;
    EXPECT_EQ(find(c.word, c.text, true, 0, &end), c.at) << show(c.word) << " in " << show(c.text);
    if (c.at != NONE) {
      EXPECT_EQ(end, c.end) << show(c.word) << " in " << show(c.text);
    }
  }
}

TEST(TextMatch, SearchGoesOnFromAnOffset) {
  const std::string text = "ab ab ソab";
  size_t end = 0;
  EXPECT_EQ(find("ab", text, false, 0, &end), 0u);
  EXPECT_EQ(end, 2u);
  EXPECT_EQ(find("ab", text, false, 1), 3u);
  EXPECT_EQ(find("ab", text, false, 4), 8u);
  EXPECT_EQ(find("ab", text, false, 9), NONE);
  EXPECT_EQ(find("ab", text, true, 4), 8u);
  // From the second byte of ソ: characters still count from the start.
  EXPECT_EQ(find("\\", "ソ\\", false, 1), 2u);
}

TEST(TextMatch, WordWithHalfACharacterIsTold) {
  EXPECT_FALSE(text_has_cut_char("表"));
  EXPECT_FALSE(text_has_cut_char("\x81\x81"));
  EXPECT_TRUE(text_has_cut_char("a\x81"));
  EXPECT_TRUE(text_has_cut_char("\x81\x81\x81"));
}

// The first offset at or after from where word's bytes stand at the start of
// a character, letters compared without case only where the word has a
// single-byte letter: the characters read one by one from the start.
size_t plain_find(const std::string& word, const std::string& text, size_t from) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; };
  std::vector<bool> single(word.size());
  for (size_t j = 0; j < word.size();) {
    const bool pair = sjis_lead_byte(static_cast<unsigned char>(word[j])) && j + 1 < word.size();
    single[j] = !pair;
    j += pair ? 2 : 1;
  }
  for (size_t i = 0; i < text.size();) {
    if (i >= from && i + word.size() <= text.size()) {
      bool same = true;
      for (size_t j = 0; j < word.size() && same; ++j) {
        const unsigned char a = static_cast<unsigned char>(word[j]), b = static_cast<unsigned char>(text[i + j]);
        same = single[j] ? lower(a) == lower(b) : a == b;
      }
      if (same) return i;
    }
    i += sjis_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
  }
  return NONE;
}

TEST(TextMatch, RandomAwkwardTextsAgreeWithAPlainReading) {
  const unsigned char alphabet[] = {'a', 'A', 'b', '\\', ']', ' ', 0x81, 0x83, 0x95, 0x5C, 0x41, 0x61, 0xE0, 0xFC};
  Lcg rng{7};
  auto pick = [&] { return static_cast<char>(alphabet[rng.next() % sizeof alphabet]); };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const size_t n = rng.next() % 200;
    for (size_t i = 0; i < n; ++i) text.push_back(pick());
    std::string word;
    const size_t w = 1 + rng.next() % 3;
    for (size_t i = 0; i < w; ++i) word.push_back(pick());
    if (text_has_cut_char(word)) word.push_back('\\');
    const size_t from = n ? rng.next() % (n + 1) : 0;
    ASSERT_EQ(find(word, text, false, from), plain_find(word, text, from))
        << show(word) << " in " << show(text) << " from " << from;
  }
}

TEST(TextMatch, MarkedTextEndsAtItsMarkAndAgreesWithAPlainReading) {
  // Awkward bytes and the mark 1Ah, in texts longer and shorter than the
  // groups the search takes at once.
  const unsigned char alphabet[] = {'a', 'A', '\\', 0x81, 0x83, 0x5C, 0x61, 0x1A, ' ', 'b'};
  Lcg rng{11};
  auto pick = [&](bool mark) {
    unsigned char c;
    do c = alphabet[rng.next() % sizeof alphabet];
    while (!mark && c == 0x1A);
    return static_cast<char>(c);
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const size_t n = rng.next() % 300;
    // Marks are rare, as texts end once.
    for (size_t i = 0; i < n; ++i) text.push_back(rng.next() % 64 == 0 ? '\x1A' : pick(false));
    std::string word;
    for (size_t i = 0, w = 1 + rng.next() % 3; i < w; ++i) word.push_back(pick(false));
    if (text_has_cut_char(word)) word.push_back('b');
    TextMatcher m;
    text_matcher_init(&m, word, false);
    const size_t mark = text.find('\x1A');
    const std::string body = text.substr(0, mark);
    const size_t want = plain_find(word, body, 0);
    size_t ends = 12345, end = 0;
    const size_t got = text_find_marked(m, text.data(), text.size(), '\x1A', &ends, &end);
    ASSERT_EQ(got, want) << show(word) << " in " << show(text);
    if (got == NONE) {
      ASSERT_EQ(ends, mark == std::string::npos ? text.size() : mark) << show(word) << " in " << show(text);
    } else {
      ASSERT_EQ(end, got + word.size());
    }
  }
}

}  // namespace

#include "console/sjis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/show_bytes.h"

namespace {

struct CharTypeCase {
  std::string s;
  int index;
  int expected;
};

TEST(SjCharType, ClassifiesFromTheStart) {
  const CharTypeCase cases[] = {
      {"\x81\x81\x41", 0, 1},
      {"\x81\x81\x41", 1, 2},  // second byte in the lead range is still a second byte
      {"\x81\x81\x41", 2, 0},
      {"\x81\x81\x41", 3, -1},  // the terminator
      {"\x81\x81\x41", -1, -1},
      {"ab", 7, -1},    // past the terminator: the scan stops there
      {"\x81", 1, -1},  // lead byte cut by the terminator
      {"a\xE0\x40"
       "b",
       3, 0},
      {"\xFC\x9F", 0, 1},
      {"\xFC\x9F", 1, 2},
      {"\x9F\x40", 0, 1},
      {"\xA0\xDF\xFD\x7F", 0, 0},  // half-width katakana and FDh are single bytes
      {"\xA0\xDF\xFD\x7F", 1, 0},
      {"\xA0\xDF\xFD\x7F", 2, 0},
      {"\xA0\xDF\xFD\x7F", 3, 0},
      {"", 0, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sj_char_type(c.s.c_str(), c.index), c.expected) << show(c.s) << " index " << c.index;
  }
}

struct FixTailCase {
  std::string in;
  std::string out;
  int result;
};

TEST(SjFixTail, ReplacesAHalfCharacterAtTheEnd) {
  const FixTailCase cases[] = {
      {"ab\x82", "ab ", 1},
      {"\x82\xA0", "\x82\xA0", 0},
      {"\x81\x81\x81", "\x81\x81 ", 1},
      {"\x81\x81", "\x81\x81", 0},  // the second 81h is a second byte
      {"a\xA0", "a\xA0", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in.c_str());
    EXPECT_EQ(sj_fix_tail(buf), c.result) << show(c.in);
    EXPECT_EQ(std::string(buf), c.out) << show(c.in);
  }
}

struct EditCase {
  std::string in;
  int index;
  std::string out;
};

TEST(SjDeleteAt, RemovesWholeCharactersAndKeepsTheLength) {
  const EditCase cases[] = {
      {"a\x82\xA0"
       "bc",
       1, "abc  "},
      {"abcde", 0, "bcde "},
      {"abcde", 4, "abcd "},
      {"\x82\xA0", 0, "  "},
      {"ab\x82\xA0", 2, "ab  "},
      {"abc", 3, "abc"},  // outside the string: untouched
      {"abc", -1, "abc"},
  };
  for (const auto& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in.c_str());
    sj_delete_at(buf, c.index);
    EXPECT_EQ(std::string(buf), c.out) << show(c.in) << " index " << c.index;
  }
}

TEST(SjInsertSpace, ShiftsRightAndDropsAHalfCharacterAtTheEnd) {
  const EditCase cases[] = {
      {"ab\x82\xA0", 0, " ab "},
      {"abcd", 1, "a bc"},
      {"abcd", 3, "abc "},
      {"\x82\xA0\x82\xA0", 2, "\x82\xA0  "},
      // The last byte is the second half of 81h 81h after the shift: it stays.
      {"a\x81\x81"
       "b",
       0, " a\x81\x81"},
      {"abc", 3, "abc"},
  };
  for (const auto& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in.c_str());
    sj_insert_space(buf, c.index);
    EXPECT_EQ(std::string(buf), c.out) << show(c.in) << " index " << c.index;
  }
}

TEST(SjSpaces, FillsBufferAOrRefuses) {
  const int counts[] = {0, 1, 30, 257};
  for (int n : counts) {
    char* r = sj_spaces(n);
    ASSERT_EQ(r, sj_buffer_a()) << n;
    EXPECT_EQ(std::string(r), std::string(static_cast<size_t>(n), ' ')) << n;
  }
  std::strcpy(sj_buffer_a(), "kept");
  EXPECT_EQ(sj_spaces(258), nullptr);
  EXPECT_EQ(sj_spaces(-1), nullptr);
  EXPECT_STREQ(sj_buffer_a(), "kept");  // a refused call writes nothing
}

struct RtrimCase {
  std::string in;
  std::string out;
};

TEST(SjRtrim, CutsOnlyTrailingAsciiSpaces) {
  const RtrimCase cases[] = {
      {"abc   ", "abc"},
      {"     ", ""},
      {"", ""},
      {"  a ", "  a"},
      {"a\x81\x40", "a\x81\x40"},  // ideographic space stays
      {"a\t", "a\t"},
      {"a \x81\x40 ", "a \x81\x40"},
      {std::string(257, 'x') + "   ", std::string(257, 'x')},
  };
  for (const auto& c : cases) {
    char* r = sj_rtrim(c.in.c_str());
    ASSERT_NE(r, nullptr) << show(c.in);
    EXPECT_EQ(std::string(r), c.out) << show(c.in);
  }
}

TEST(SjRtrim, RefusesResultsOf258BytesOrMore) {
  std::string long_text(300, 'x');
  EXPECT_EQ(sj_rtrim(long_text.c_str()), nullptr);
  std::string just_over = std::string(258, 'y') + "  ";
  EXPECT_EQ(sj_rtrim(just_over.c_str()), nullptr);
}

struct MidCase {
  std::string s;
  int offset;
  int n;
  std::string out;
};

TEST(SjMid, CutsFixedWidthPiecesWithoutHalfCharacters) {
  const MidCase cases[] = {
      {"0123456789", 0, 4, "0123"},
      {"0123456789", 8, 4, "89  "},
      {"0123456789", 10, 4, "    "},  // nothing left to copy
      {"0123456789", 12, 4, "    "},  // shorter than the offset
      {"0123456789", 3, 0, ""},
      {"a\x82\xA0"
       "b",
       2, 2, " b"},  // starts on a second byte
      {"a\x82\xA0"
       "b",
       0, 2, "a "},  // ends on a lead byte
      {"a\x82\xA0"
       "b",
       1, 2, "\x82\xA0"},
      {"\x82\xA0\x82\xA0", 1, 2, "  "},  // both ends cut
      {"\x81\x81\x41", 1, 2, " A"},      // second byte in the lead range
      {"ab", 1, 3, "b  "},
      {std::string("ab\0cd", 5), 0, 5, "ab   "},  // stops at a zero byte
      {"x", 0, 257, "x" + std::string(256, ' ')},
  };
  for (const auto& c : cases) {
    char* r = sj_mid(c.s.c_str(), c.offset, c.n);
    ASSERT_NE(r, nullptr) << show(c.s) << " offset " << c.offset << " n " << c.n;
    EXPECT_EQ(std::string(r), c.out) << show(c.s) << " offset " << c.offset << " n " << c.n;
  }
}

TEST(SjMid, RefusesWidthsOf258OrMore) {
  std::strcpy(sj_buffer_a(), "kept");
  EXPECT_EQ(sj_mid("abc", 0, 258), nullptr);
  EXPECT_EQ(sj_mid("abc", 0, -1), nullptr);
  EXPECT_STREQ(sj_buffer_a(), "kept");
}

TEST(SjBuffers, ResultOfOneCallFeedsTheNext) {
  const char record[] = "name   ";
  char* cut = sj_mid(record, 0, 7);
  ASSERT_EQ(cut, sj_buffer_a());
  char* trimmed = sj_rtrim(cut);
  ASSERT_NE(trimmed, nullptr);
  EXPECT_NE(trimmed, cut);
  EXPECT_STREQ(trimmed, "name");
  EXPECT_STREQ(cut, "name   ");  // the cut copy in A is intact

  // Input inside A (not only at its start) goes to B; input in B goes to A.
  std::strcpy(sj_buffer_a(), "xxabc  ");
  char* from_a = sj_mid(sj_buffer_a() + 2, 0, 5);
  EXPECT_NE(from_a, sj_buffer_a());
  EXPECT_STREQ(from_a, "abc  ");
  EXPECT_EQ(sj_rtrim(from_a), sj_buffer_a());
  EXPECT_STREQ(sj_buffer_a(), "abc");

  // A string shorter than the offset gives sj_spaces, in A whatever the input.
  EXPECT_EQ(sj_mid(sj_buffer_a(), 10, 3), sj_buffer_a());
  EXPECT_STREQ(sj_buffer_a(), "   ");
}

}  // namespace

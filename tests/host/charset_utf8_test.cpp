// The one UTF-8 encoder, sequence length and decoder of the programs: every
// lead byte's length, the code points at each length's edges both ways, and
// the byte sequences that are no character.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/charset.h"

namespace {

TEST(Utf8, EachByteBeginsASequenceOfItsLengthOrNone) {
  for (int b = 0; b < 256; ++b) {
    const int want = b < 0x80 ? 1 : b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 0;
    EXPECT_EQ(utf8_sequence_length(static_cast<unsigned char>(b)), want) << std::hex << b;
  }
}

// Every code point at the edge of a length (and either side of the
// surrogates) is encoded in the shortest form and decoded back to itself.
TEST(Utf8, TheEdgesOfEachLengthGoThereAndBack) {
  const struct {
    uint32_t cp;
    const char* utf8;
  } points[] = {
      {0x00, ""},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& p : points) {
    const std::string want = p.cp == 0 ? std::string(1, '\0') : std::string(p.utf8);
    char out[4];
    const int n = utf8_encode(p.cp, out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), want) << std::hex << p.cp;
    std::string appended = "x";
    utf8_append(p.cp, &appended);
    EXPECT_EQ(appended, "x" + want) << std::hex << p.cp;
    uint32_t back = 0xFFFFFFFF;
    EXPECT_EQ(utf8_decode(reinterpret_cast<const unsigned char*>(want.data()), want.size(), &back), want.size())
        << std::hex << p.cp;
    EXPECT_EQ(back, p.cp);
  }
}

TEST(Utf8, BytesThatAreNoCharacterDecodeToNothing) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a continuation byte", "\x80"},
      {"C0h, an overlong lead", "\xC0\x80"},
      {"an overlong form of two bytes", "\xC1\xBF"},
      {"an overlong form of three bytes", "\xE0\x9F\xBF"},
      {"an overlong form of four bytes", "\xF0\x8F\xBF\xBF"},
      {"a surrogate", "\xED\xA0\x80"},
      {"the last surrogate", "\xED\xBF\xBF"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"F5h", "\xF5\x80\x80\x80"},
      {"a sequence cut short", "\xE3\x81"},
      {"a second byte that is no continuation", "\xE3\x41\x82"},
      {"a last byte that is no continuation", "\xF0\x9F\x98\x41"},
  };
  for (const auto& c : cases) {
    uint32_t cp = 0x1234;
    EXPECT_EQ(utf8_decode(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), &cp), 0u) << c.what;
    EXPECT_EQ(cp, 0x1234u) << c.what << ": the code point was written";
  }
  // Only the bytes of one character are read, whatever follows.
  uint32_t cp = 0;
  EXPECT_EQ(utf8_decode(reinterpret_cast<const unsigned char*>("\xE3\x81\x82\xFF"), 4, &cp), 3u);
  EXPECT_EQ(cp, 0x3042u);
}

}  // namespace

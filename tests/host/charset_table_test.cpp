// The table-driven Shift-JIS to UTF-8 conversion gives, for every byte and
// every byte pair, what one iconv call for that character gives.
#include <gtest/gtest.h>

#include <string>

#include "host/charset.h"

namespace {

bool lead(unsigned b) { return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

TEST(CharsetTable, EveryPairAndByteAsOneCallPerCharacter) {
  for (unsigned first = 0; first < 256; ++first) {
    if (!lead(first)) {
      std::string one(1, static_cast<char>(first));
      std::string want = first < 0x80 ? one : sjis_char_to_utf8(first, 0);
      if (want.empty()) want = "?";
      ASSERT_EQ(sjis_to_utf8(one.data(), 1), want) << "byte " << first;
      continue;
    }
    // A lead byte with nothing after it.
    std::string alone(1, static_cast<char>(first));
    ASSERT_EQ(sjis_to_utf8(alone.data(), 1), "?") << "lone lead " << first;
    for (unsigned second = 0; second < 256; ++second) {
      std::string pair{static_cast<char>(first), static_cast<char>(second)};
      std::string want = sjis_char_to_utf8(first, second);
      if (want.empty()) want = "??";
      ASSERT_EQ(sjis_to_utf8(pair.data(), 2), want) << "pair " << first << " " << second;
    }
  }
}

TEST(CharsetTable, MixedTextKeepsItsOrder) {
  // "AB", あ (82A0h), a half-width katakana (B1h), "long ascii run", 漢 (8ABFh).
  const std::string text = "AB\x82\xA0\xB1long ascii run of text\x8A\xBF";
  std::string want = "AB" + sjis_char_to_utf8(0x82, 0xA0) + sjis_char_to_utf8(0xB1, 0) + "long ascii run of text" +
                     sjis_char_to_utf8(0x8A, 0xBF);
  EXPECT_EQ(sjis_to_utf8(text.data(), text.size()), want);
  std::string appended = "head:";
  sjis_append_utf8(text.data(), text.size(), &appended);
  EXPECT_EQ(appended, "head:" + want);
}

}  // namespace

// The two choices of form for new text: CP932's (the IBM extensions from
// FAh up) and the NEC one, which writes every character CP932 has without a
// byte pair from FAh up, and each as the same character back.
#include <gtest/gtest.h>

#include <string>

#include "host/charset.h"

namespace {

std::string bytes_of(uint16_t form) {
  return form < 0x100 ? std::string(1, static_cast<char>(form))
                      : std::string{static_cast<char>(form >> 8), static_cast<char>(form & 0xFF)};
}

TEST(CharsetForms, TheNecFormsAreCp932sWithoutTheIbmRowsAndReadBackAsTheSameCharacter) {
  const uint16_t* cp932 = sjis_forms(SJIS_FORMS_CP932);
  const uint16_t* nec = sjis_forms(SJIS_FORMS_NEC);
  int ibm = 0, moved = 0;
  for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp932[cp] == 0) {
      EXPECT_EQ(nec[cp], 0) << std::hex << cp;
      continue;
    }
    const bool from_fa = cp932[cp] >> 8 >= 0xFA;
    ibm += from_fa;
    ASSERT_LT(nec[cp] >> 8, 0xFA) << "U+" << std::hex << cp << " stays in the IBM rows";
    if (nec[cp] == cp932[cp]) {
      EXPECT_FALSE(from_fa);
      continue;
    }
    ++moved;
    EXPECT_TRUE(from_fa) << "only an IBM code moves: U+" << std::hex << cp;
    const unsigned lead = nec[cp] >> 8;
    EXPECT_TRUE(lead == 0xED || lead == 0xEE || lead == 0x87) << std::hex << nec[cp];
    const std::string a = bytes_of(cp932[cp]), b = bytes_of(nec[cp]);
    EXPECT_EQ(sjis_to_utf8(b.data(), b.size()), sjis_to_utf8(a.data(), a.size())) << "U+" << std::hex << cp;
  }
  EXPECT_GT(ibm, 300) << "CP932 writes the IBM extensions from FAh up";
  EXPECT_EQ(moved, ibm);
}

TEST(CharsetForms, EachCharacterWithTwoCodesTakesTheChosenOne) {
  const struct {
    uint32_t cp;
    uint16_t cp932, nec;
  } cases[] = {
      {0x9AD9, 0xFBFC, 0xEEE0},  // 髙
      {0x7E8A, 0xFA5C, 0xED40},  // 纊, the first NEC-selected kanji
      {0x2170, 0xFA40, 0xEEEF},  // ⅰ
      {0xFFE4, 0xFA55, 0xEEFA},  // ￤
      {0xFF02, 0xFA57, 0xEEFC},  // ＂
      {0x2160, 0x8754, 0x8754},  // Ⅰ: NEC row 13 in both
      {0x2252, 0x81E0, 0x81E0},  // ≒: JIS X 0208, not its NEC row 13 copy
      {0x3042, 0x82A0, 0x82A0},  // あ
      {0xFF71, 0x00B1, 0x00B1},  // ｱ
  };
  for (const auto& c : cases) {
    unsigned char a[2], b[2];
    const int na = sjis_of_code_point(c.cp, a), nb = sjis_of_code_point(c.cp, b, SJIS_FORMS_NEC);
    EXPECT_EQ(bytes_of(c.cp932), std::string(reinterpret_cast<char*>(a), static_cast<size_t>(na))) << std::hex << c.cp;
    EXPECT_EQ(bytes_of(c.nec), std::string(reinterpret_cast<char*>(b), static_cast<size_t>(nb))) << std::hex << c.cp;
  }
}

TEST(CharsetForms, AFewCharactersReadBackAsOthers) {
  const uint16_t* back = sjis_read_back();
  const struct {
    uint32_t cp, back;
  } cases[] = {
      {0x301C, 0xFF5E},               // 〜 as ～
      {0x2212, 0xFF0D},               // − as －
      {0x2016, 0x2225},               // ‖ as ∥
      {0x00A5, 0x005C},               // ¥ as a backslash
      {0x00A2, 0xFFE0},               // ¢ as ￠
      {0xFF5E, 0xFF5E},               // ～ is itself
      {0x9AD9, 0x9AD9},               // 髙 in either form
      {0x3042, 0x3042},               // あ
      {0x0041, 0x0041}, {0x0100, 0},  // Ā: no form
  };
  for (const auto& c : cases) EXPECT_EQ(back[c.cp], c.back) << std::hex << c.cp;
  // Every code point with a form reads back as the character its form reads
  // back as, and those that differ are few.
  const uint16_t* forms = sjis_forms();
  int others = 0;
  for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (forms[cp] == 0) continue;
    const std::string b = bytes_of(forms[cp]);
    std::string u;
    utf8_append(back[cp], &u);
    ASSERT_EQ(sjis_to_utf8(b.data(), b.size()), u) << std::hex << cp;
    others += back[cp] != cp;
  }
  EXPECT_GT(others, 5);
  EXPECT_LT(others, 40);
}

}  // namespace

// The mapping between double-byte Shift-JIS codes and JIS X 0208 rows and
// cells, both ways: known codes at the edges of the rows, the C library's
// own conversion for every JIS character it knows, and each direction the
// inverse of the other over every code of its side.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <string>

#include "host/charset.h"

namespace {

std::string hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

// Both bytes of each side.
struct Code {
  unsigned jis1, jis2, lead, second;
};

// The first and last cell of rows, odd and even, on both sides of the
// jump from lead byte 9Fh to E0h, and across the hole at 7Fh.
const Code KNOWN[] = {
    {0x21, 0x21, 0x81, 0x40}, {0x21, 0x5F, 0x81, 0x7E}, {0x21, 0x60, 0x81, 0x80}, {0x21, 0x7E, 0x81, 0x9E},
    {0x22, 0x21, 0x81, 0x9F}, {0x22, 0x7E, 0x81, 0xFC}, {0x29, 0x21, 0x85, 0x40}, {0x2C, 0x21, 0x86, 0x9F},
    {0x2C, 0x7E, 0x86, 0xFC}, {0x30, 0x21, 0x88, 0x9F}, {0x34, 0x41, 0x8A, 0xBF}, {0x5D, 0x7E, 0x9F, 0x9E},
    {0x5E, 0x21, 0x9F, 0x9F}, {0x5E, 0x7E, 0x9F, 0xFC}, {0x5F, 0x21, 0xE0, 0x40}, {0x74, 0x26, 0xEA, 0xA4},
    {0x7E, 0x7E, 0xEF, 0xFC},
};

TEST(JisShiftJis, KnownCodesBothWays) {
  for (const Code& c : KNOWN) {
    SCOPED_TRACE("JIS " + hex(c.jis1 << 8 | c.jis2) + ", Shift-JIS " + hex(c.lead << 8 | c.second));
    unsigned lead = 0, second = 0, jis1 = 0, jis2 = 0;
    jis_to_sjis(c.jis1, c.jis2, &lead, &second);
    EXPECT_EQ(lead << 8 | second, c.lead << 8 | c.second);
    sjis_to_jis(c.lead, c.second, &jis1, &jis2);
    EXPECT_EQ(jis1 << 8 | jis2, c.jis1 << 8 | c.jis2);
  }
}

// Every JIS X 0208 character reaches the Shift-JIS code that the C library's
// own EUC-JP to Shift-JIS conversion gives.
TEST(JisShiftJis, JisToShiftJisAgreesWithTheCLibrary) {
  iconv_t cd = iconv_open("SJIS", "EUC-JP");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int compared = 0;
  for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
    for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
      char in[2] = {static_cast<char>(j1 | 0x80), static_cast<char>(j2 | 0x80)};
      char out[4];
      char* ip = in;
      char* op = out;
      size_t il = 2, ol = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || sizeof out - ol != 2) continue;
      unsigned lead = 0, second = 0;
      jis_to_sjis(j1, j2, &lead, &second);
      EXPECT_EQ(lead << 8 | second, static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]))
          << "JIS " << hex(j1 << 8 | j2);
      ++compared;
    }
  }
  iconv_close(cd);
  EXPECT_GT(compared, 6000);
}

// All 94 x 94 JIS codes come back from their Shift-JIS codes, which are
// double-byte codes of the lead and second byte ranges; and every such code
// comes back from its JIS code, which lies in 21h to 7Eh both.  So each side
// is the other's image, one to one.
TEST(JisShiftJis, EachDirectionUndoesTheOtherOverEveryCode) {
  int jis_codes = 0, sjis_codes = 0;
  for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
    for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
      unsigned lead = 0, second = 0, back1 = 0, back2 = 0;
      jis_to_sjis(j1, j2, &lead, &second);
      ASSERT_TRUE((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF)) << "JIS " << hex(j1 << 8 | j2);
      ASSERT_TRUE(second >= 0x40 && second <= 0xFC && second != 0x7F) << "JIS " << hex(j1 << 8 | j2);
      sjis_to_jis(lead, second, &back1, &back2);
      ASSERT_EQ(back1 << 8 | back2, j1 << 8 | j2) << "through Shift-JIS " << hex(lead << 8 | second);
      ++jis_codes;
    }
  }
  for (unsigned lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (unsigned second = 0x40; second <= 0xFC; ++second) {
      if (second == 0x7F) continue;
      unsigned j1 = 0, j2 = 0, back_lead = 0, back_second = 0;
      sjis_to_jis(lead, second, &j1, &j2);
      ASSERT_TRUE(j1 >= 0x21 && j1 <= 0x7E && j2 >= 0x21 && j2 <= 0x7E) << "Shift-JIS " << hex(lead << 8 | second);
      jis_to_sjis(j1, j2, &back_lead, &back_second);
      ASSERT_EQ(back_lead << 8 | back_second, lead << 8 | second) << "through JIS " << hex(j1 << 8 | j2);
      ++sjis_codes;
    }
  }
  EXPECT_EQ(jis_codes, 94 * 94);
  EXPECT_EQ(sjis_codes, jis_codes) << "the two sides hold as many codes";
}

}  // namespace

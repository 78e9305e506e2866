// The table-driven Shift-JIS to UTF-8 conversion gives, for every byte and
// every byte pair, what one iconv call for that character gives.
#include <gtest/gtest.h>

#include <string>

#include "host/charset.h"
#include "host/sjis_lead.h"

namespace {

TEST(CharsetTable, EveryPairAndByteAsOneCallPerCharacter) {
  for (unsigned first = 0; first < 256; ++first) {
    if (!sjis_lead_byte(static_cast<unsigned char>(first))) {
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
}

}  // namespace

namespace {

// The conversion as its definition: character by character from the start,
// each through one iconv call, "?" per byte where CP932 has no form.
std::string model_utf8(const std::string& s, bool hold_lead, size_t* used) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned b = static_cast<unsigned char>(s[i]);
    if (sjis_lead_byte(static_cast<unsigned char>(b)) && i + 1 == s.size()) {
      if (hold_lead) break;
      out += "?";
      i += 1;
      continue;
    }
    if (sjis_lead_byte(static_cast<unsigned char>(b))) {
      std::string u = sjis_char_to_utf8(b, static_cast<unsigned char>(s[i + 1]));
      out += u.empty() ? "??" : u;
      i += 2;
      continue;
    }
    std::string u = b < 0x80 ? std::string(1, s[i]) : sjis_char_to_utf8(b, 0);
    out += u.empty() ? "?" : u;
    i += 1;
  }
  *used = i;
  return out;
}

TEST(CharsetTable, AnyTextAnyLengthIntoABufferAsCharacterByCharacter) {
  // Mostly ASCII with double-byte characters, lone high bytes and lead bytes
  // at every position, so each character meets every place in an 8-byte
  // group and a 64-byte stretch, and the input ends on every kind of byte.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Every fourth text long enough for the 64-byte stretches.
    size_t length = round % 4 == 0 ? 64 + next() % 200 : next() % 40;
    for (size_t k = 0; k < length; ++k) {
      unsigned r = next() % 8;
      unsigned char c =
          r < 4 ? static_cast<unsigned char>(0x20 + next() % 0x60) : static_cast<unsigned char>(next() % 256);
      text.push_back(static_cast<char>(c));
    }
    for (bool hold : {false, true}) {
      size_t want_used = 0;
      std::string want = model_utf8(text, hold, &want_used);
      std::string buffer(text.size() * SJIS_UTF8_GROWTH, '\0');
      size_t used = 0;
      size_t n = sjis_to_utf8_into(text.data(), text.size(), buffer.data(), hold, &used);
      ASSERT_EQ(buffer.substr(0, n), want) << "round " << round << " hold " << hold;
      ASSERT_EQ(used, want_used) << "round " << round << " hold " << hold;
    }
    // The checked conversion gives the same bytes and says how far they
    // come back exactly, as sjis_exact_run does.
    std::string buffer(text.size() * SJIS_UTF8_GROWTH, '\0');
    size_t exact = 0;
    size_t n = sjis_to_utf8_checked(text.data(), text.size(), buffer.data(), &exact);
    size_t ignored = 0;
    ASSERT_EQ(buffer.substr(0, n), model_utf8(text, false, &ignored)) << "round " << round;
    ASSERT_EQ(exact, sjis_exact_run(text.data(), text.size())) << "round " << round;
  }
}

}  // namespace

namespace {

// The UTF-8 helpers of the names and values pelmo takes in: a code point of
// each length, and blanks (spaces, ideographic spaces) cut at the ends only.
TEST(CharsetUtf8, AppendAndTrimBlanks) {
  const struct {
    uint32_t cp;
    const char* utf8;
  } points[] = {{0x41, "A"}, {0xE9, "\xC3\xA9"}, {0x3042, "\xE3\x81\x82"}, {0x1F600, "\xF0\x9F\x98\x80"}};
  for (const auto& p : points) {
    std::string out = "x";
    utf8_append(p.cp, &out);
    EXPECT_EQ(out, std::string("x") + p.utf8) << std::hex << p.cp;
  }
  const char* const ideographic = "\xE3\x80\x80";
  const struct {
    std::string in, out;
  } trims[] = {
      {"", ""},
      {"  ", ""},
      {std::string(ideographic) + " " + ideographic, ""},
      {std::string(" ") + ideographic + "通信 ソフト" + ideographic + "  ", "通信 ソフト"},
      {std::string("a") + ideographic + "b", std::string("a") + ideographic + "b"},
      {"\xE3\x80", "\xE3\x80"},  // a cut character is no blank
  };
  for (const auto& t : trims) EXPECT_EQ(utf8_trim_blanks(t.in), t.out) << t.in;
}

}  // namespace

#include "host/key_decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A key written compactly: "S3A" special 3Ah, "S3B+s" with SHIFT, "+c" with
// CTRL, "+sc" both; "T1B" text byte 1Bh, "T8ABF" a double-byte character.
std::string describe(const TermKey& k) {
  char buf[16];
  if (k.kind == TERMKEY_SPECIAL) {
    std::snprintf(buf, sizeof buf, "S%02X", k.key_byte);
  } else if (k.text_len == 2) {
    std::snprintf(buf, sizeof buf, "T%02X%02X", k.text[0], k.text[1]);
  } else {
    std::snprintf(buf, sizeof buf, "T%02X", k.text[0]);
  }
  std::string s = buf;
  if (k.shift || k.ctrl) s += std::string("+") + (k.shift ? "s" : "") + (k.ctrl ? "c" : "");
  return s;
}

// Decode everything as the terminal layer does: wait for more while the
// decoder asks, and tell it that nothing more comes at the end.
std::string decode_all(const std::string& bytes) {
  std::string keys;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  int len = static_cast<int>(bytes.size());
  while (len > 0) {
    TermKey k{};
    KeyDecodeResult r = key_decode(p, len, 0, &k);
    if (r.status == KEYDEC_MORE) r = key_decode(p, len, 1, &k);
    if (r.status == KEYDEC_MORE || r.used <= 0 || r.used > len) return keys + " <stuck>";
    if (r.status == KEYDEC_KEY) keys += (keys.empty() ? "" : " ") + describe(k);
    p += r.used;
    len -= r.used;
  }
  return keys;
}

std::string printable(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      s += "ESC";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%02X>", c);
      s += buf;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s;
}

std::string u8(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }

struct Case {
  std::string bytes;
  std::string keys;
};

TEST(KeyDecode, SequencesAndTextDecodeToPc98Keys) {
  const std::vector<Case> cases = {
      // Arrows, CSI and SS3.
      {"\x1b[A", "S3A"}, {"\x1b[B", "S3D"}, {"\x1b[C", "S3C"}, {"\x1b[D", "S3B"},
      {"\x1bOA", "S3A"}, {"\x1bOB", "S3D"}, {"\x1bOC", "S3C"}, {"\x1bOD", "S3B"},
      // xterm modifier parameters; Alt alone adds nothing.
      {"\x1b[1;2D", "S3B+s"}, {"\x1b[1;5D", "S3B+c"}, {"\x1b[1;6A", "S3A+sc"}, {"\x1b[1;3C", "S3C"},
      {"\x1b[1;5C", "S3C+c"}, {"\x1b[1;2B", "S3D+s"},
      // Editing keys.
      {"\x1b[2~", "S38"}, {"\x1b[3~", "S39"}, {"\x1b[3;5~", "S39+c"}, {"\x1b[6~", "S36"}, {"\x1b[5~", "S37"},
      {"\x1b[H", "S3E"}, {"\x1bOH", "S3E"}, {"\x1b[1~", "S3E"}, {"\x1b[7~", "S3E"},
      {"\x1b[1;2H", "SAE+s"}, {"\x1b[1;2~", "SAE+s"}, {"\x1b[7$", "SAE+s"},
      {"\x1b[F", "S3F"}, {"\x1bOF", "S3F"}, {"\x1b[4~", "S3F"}, {"\x1b[8~", "S3F"},
      // Function keys f1 to f10, vf1 and vf2.
      {"\x1bOP", "S62"}, {"\x1bOQ", "S63"}, {"\x1bOR", "S64"}, {"\x1bOS", "S65"},
      {"\x1b[11~", "S62"}, {"\x1b[12~", "S63"}, {"\x1b[13~", "S64"}, {"\x1b[14~", "S65"}, {"\x1b[15~", "S66"},
      {"\x1b[17~", "S67"}, {"\x1b[18~", "S68"}, {"\x1b[19~", "S69"}, {"\x1b[20~", "S6A"}, {"\x1b[21~", "S6B"},
      {"\x1b[23~", "S6C"}, {"\x1b[24~", "S6D"},
      // Their SHIFT and CTRL forms (CTRL wins when both are held).
      {"\x1b[1;2P", "S82+s"}, {"\x1bO2P", "S82+s"}, {"\x1b[1;2S", "S85+s"}, {"\x1b[15;2~", "S86+s"},
      {"\x1b[21;2~", "S8B+s"}, {"\x1b[23;2~", "S8C+s"}, {"\x1b[24;2~", "S8D+s"},
      {"\x1b[1;5P", "S92+c"}, {"\x1b[17;5~", "S97+c"}, {"\x1b[21;5~", "S9B+c"}, {"\x1b[23;5~", "S9C+c"},
      {"\x1b[24;5~", "S9D+c"}, {"\x1b[24;6~", "S9D+sc"},
      // Linux console and rxvt variants.
      {"\x1b[[A", "S62"}, {"\x1b[[E", "S66"}, {"\x1b[a", "S3A+s"}, {"\x1bOd", "S3B+c"}, {"\x1b[2^", "S38+c"},
      {"\x1bOM", "T0D"},
      // ESC alone, twice, and before a letter (Alt+x is ESC, then x).
      {"\x1b", "T1B"}, {"\x1b\x1b", "T1B T1B"}, {"\x1bx", "T1B T78"}, {"\x1bO", "T1B T4F"},
      // Control bytes pass as typed; Backspace's 7Fh is BS.
      {"\x03", "T03"}, {"\x13", "T13"}, {"\x11", "T11"}, {"\x0f", "T0F"}, {"\x19", "T19"}, {"\x16", "T16"},
      {"\r", "T0D"}, {"\x7f", "T08"}, {"\x08", "T08"}, {"\t", "T09"},
      // Text: ASCII, kanji and kana as Shift-JIS, half-width katakana as one byte.
      {"a/Z", "T61 T2F T5A"}, {u8(u8"漢"), "T8ABF"}, {u8(u8"データ"), "T8366 T815B T835E"},
      {u8(u8"ｱ"), "TB1"}, {u8(u8"ﾟ"), "TDF"}, {u8(u8"｡"), "TA1"},
      // Characters Shift-JIS cannot hold are ignored, and so are broken bytes.
      {u8(u8"한A"), "T41"}, {u8(u8"😀b"), "T62"}, {"\xff" "A", "T41"}, {"\x80" "A", "T41"},
      {"\xe6\xbc" "A", "T41"},
      // Unknown sequences are swallowed whole.
      {"\x1b[99~x", "T78"}, {"\x1b[?1;2cy", "T79"}, {"\x1b[<0;3;4M", ""}, {"\x1b[200~", ""}, {"\x1b[I", ""},
      {"\x1b[25~", ""}, {"\x1b[1:2A", ""}, {"\x1b[[Z", ""},
      // A control byte inside a sequence ends it: the sequence goes, the byte stays.
      {"\x1b[1\r", "T0D"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_all(c.bytes), c.keys) << "bytes: " << printable(c.bytes);
}

TEST(KeyDecode, SequenceSplitAcrossReadsWaitsForItsRest) {
  const std::vector<Case> cases = {
      {"\x1b[1;5D", "S3B+c"}, {"\x1bOP", "S62"}, {"\x1b[24;2~", "S8D+s"}, {"\x1b[[A", "S62"},
      {u8(u8"漢"), "T8ABF"}, {u8(u8"ｱ"), "TB1"}, {"\x1b[3~", "S39"},
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    int n = static_cast<int>(c.bytes.size());
    for (int k = 1; k < n; ++k) {
      TermKey key{};
      KeyDecodeResult r = key_decode(p, k, 0, &key);
      EXPECT_EQ(r.status, KEYDEC_MORE) << "bytes: " << printable(c.bytes) << " first " << k;
    }
    TermKey key{};
    KeyDecodeResult r = key_decode(p, n, 0, &key);
    ASSERT_EQ(r.status, KEYDEC_KEY) << "bytes: " << printable(c.bytes);
    EXPECT_EQ(r.used, n) << "bytes: " << printable(c.bytes);
    EXPECT_EQ(describe(key), c.keys) << "bytes: " << printable(c.bytes);
  }
}

TEST(KeyDecode, KeyCarriesTheTerminalsOwnBytes) {
  const std::vector<std::string> cases = {"\x1b[1;5D", "\x7f", u8(u8"漢"), "\x1b", "\x1bOQ"};
  for (const std::string& bytes : cases) {
    TermKey k{};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    KeyDecodeResult r = key_decode(p, static_cast<int>(bytes.size()), 1, &k);
    ASSERT_EQ(r.status, KEYDEC_KEY) << "bytes: " << printable(bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(k.raw), static_cast<size_t>(k.raw_len)), bytes)
        << "bytes: " << printable(bytes);
  }
}

TEST(KeyDecode, LookAheadIsBounded) {
  std::string bytes = "\x1b[" + std::string(30, '1');
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  TermKey k{};
  KeyDecodeResult r = key_decode(p, static_cast<int>(bytes.size()), 0, &k);
  EXPECT_EQ(r.status, KEYDEC_SKIP);
  EXPECT_EQ(r.used, KEYDEC_MAX_SEQUENCE);
  EXPECT_EQ(key_decode(p, 0, 0, &k).status, KEYDEC_MORE);
}

}  // namespace

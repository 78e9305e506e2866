#include "term/key_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A key written compactly: "S3A" special 3Ah, "S3B+s" with SHIFT, "+c" with
// CTRL, "+sc" both; "T1B" text byte 1Bh, "T8ABF" a double-byte character.
std::string describe(const TermKey& k) {
  char buf[16];
  if (k.kind == TERMKEY_UNMAPPED) return "U" + std::to_string(k.raw_len);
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

// Decode everything as the terminal layer does, from the given state: the
// bytes arrive in reads of `chunk` bytes (0: all at once); wait for more while
// the decoder asks and more is coming, and tell it that nothing more comes at
// the end.
std::string decode_all(const std::string& bytes, size_t chunk = 0, KeyDecoder state = KeyDecoder{}) {
  std::string keys;
  std::string buffer;
  size_t fed = 0;
  auto feed = [&] {
    size_t n = chunk == 0 ? bytes.size() - fed : std::min(chunk, bytes.size() - fed);
    buffer += bytes.substr(fed, n);
    fed += n;
  };
  feed();
  while (!buffer.empty() || fed < bytes.size()) {
    if (buffer.empty()) {
      feed();
      continue;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
    int len = static_cast<int>(buffer.size());
    TermKey k{};
    KeyDecodeResult r = key_decode(&state, p, len, 0, &k);
    if (r.status == KEYDEC_MORE && fed < bytes.size()) {
      feed();
      continue;
    }
    if (r.status == KEYDEC_MORE) r = key_decode(&state, p, len, 1, &k);
    if (r.status == KEYDEC_MORE || r.used <= 0 || r.used > len) return keys + " <stuck>";
    if (r.status == KEYDEC_KEY) keys += (keys.empty() ? "" : " ") + describe(k);
    buffer.erase(0, static_cast<size_t>(r.used));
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
      {"\x1b[A", "S3A"},
      {"\x1b[B", "S3D"},
      {"\x1b[C", "S3C"},
      {"\x1b[D", "S3B"},
      {"\x1bOA", "S3A"},
      {"\x1bOB", "S3D"},
      {"\x1bOC", "S3C"},
      {"\x1bOD", "S3B"},
      // xterm modifier parameters; Alt alone adds nothing.
      {"\x1b[1;2D", "S3B+s"},
      {"\x1b[1;5D", "S3B+c"},
      {"\x1b[1;6A", "S3A+sc"},
      {"\x1b[1;3C", "S3C"},
      {"\x1b[1;5C", "S3C+c"},
      {"\x1b[1;2B", "S3D+s"},
      // Editing keys.
      {"\x1b[2~", "S38"},
      {"\x1b[3~", "S39"},
      {"\x1b[3;5~", "S39+c"},
      {"\x1b[6~", "S36"},
      {"\x1b[5~", "S37"},
      {"\x1b[H", "S3E"},
      {"\x1bOH", "S3E"},
      {"\x1b[1~", "S3E"},
      {"\x1b[7~", "S3E"},
      {"\x1b[1;2H", "SAE+s"},
      {"\x1b[1;2~", "SAE+s"},
      {"\x1b[7$", "SAE+s"},
      {"\x1b[F", "S3F"},
      {"\x1bOF", "S3F"},
      {"\x1b[4~", "S3F"},
      {"\x1b[8~", "S3F"},
      // Function keys f1 to f10, vf1 and vf2.
      {"\x1bOP", "S62"},
      {"\x1bOQ", "S63"},
      {"\x1bOR", "S64"},
      {"\x1bOS", "S65"},
      {"\x1b[11~", "S62"},
      {"\x1b[12~", "S63"},
      {"\x1b[13~", "S64"},
      {"\x1b[14~", "S65"},
      {"\x1b[15~", "S66"},
      {"\x1b[17~", "S67"},
      {"\x1b[18~", "S68"},
      {"\x1b[19~", "S69"},
      {"\x1b[20~", "S6A"},
      {"\x1b[21~", "S6B"},
      {"\x1b[23~", "S6C"},
      {"\x1b[24~", "S6D"},
      // Their SHIFT and CTRL forms (CTRL wins when both are held).
      {"\x1b[1;2P", "S82+s"},
      {"\x1bO2P", "S82+s"},
      {"\x1b[1;2S", "S85+s"},
      {"\x1b[15;2~", "S86+s"},
      {"\x1b[21;2~", "S8B+s"},
      {"\x1b[23;2~", "S8C+s"},
      {"\x1b[24;2~", "S8D+s"},
      {"\x1b[1;5P", "S92+c"},
      {"\x1b[17;5~", "S97+c"},
      {"\x1b[21;5~", "S9B+c"},
      {"\x1b[23;5~", "S9C+c"},
      {"\x1b[24;5~", "S9D+c"},
      {"\x1b[24;6~", "S9D+sc"},
      // Linux console and rxvt variants.
      {"\x1b[[A", "S62"},
      {"\x1b[[E", "S66"},
      {"\x1b[a", "S3A+s"},
      {"\x1bOd", "S3B+c"},
      {"\x1b[2^", "S38+c"},
      {"\x1bOM", "T0D"},
      // ESC alone.
      {"\x1b", "T1B"},
      // Control bytes pass as typed; Backspace's 7Fh is BS.
      {"\x03", "T03"},
      {"\x13", "T13"},
      {"\x11", "T11"},
      {"\x0f", "T0F"},
      {"\x19", "T19"},
      {"\x16", "T16"},
      {"\r", "T0D"},
      {"\x7f", "T08"},
      {"\x08", "T08"},
      {"\t", "T09"},
      // Text: ASCII, kanji and kana as Shift-JIS, half-width katakana as one byte.
      {"a/Z", "T61 T2F T5A"},
      {u8(u8"漢"), "T8ABF"},
      {u8(u8"データ"), "T8366 T815B T835E"},
      {u8(u8"ｱ"), "TB1"},
      {u8(u8"ﾟ"), "TDF"},
      {u8(u8"｡"), "TA1"},
      // Characters Shift-JIS cannot hold are keys of their own, with their
      // bytes; broken bytes are ignored.
      {u8(u8"한A"), "U3 T41"},
      {u8(u8"😀b"), "U4 T62"},
      {"\xff"
       "A",
       "T41"},
      {"\x80"
       "A",
       "T41"},
      {"\xe6\xbc"
       "A",
       "T41"},
      // Unknown sequences are swallowed whole.
      {"\x1b[99~x", "T78"},
      {"\x1b[?1;2cy", "T79"},
      {"\x1b[<0;3;4M", ""},
      {"\x1b[200~", ""},
      {"\x1b[I", ""},
      {"\x1b[25~", ""},
      {"\x1b[1:2A", ""},
      {"\x1b[[Z", ""},
      // A control byte inside a sequence ends it: the sequence goes, the byte stays.
      {"\x1b[1\r", "T0D"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_all(c.bytes), c.keys) << "bytes: " << printable(c.bytes);
}

std::string digits(int n) { return std::string(static_cast<size_t>(n), '1'); }

// What a terminal sends besides keys gives no key, whatever its length and
// however it is split into reads; what follows it is typed.
TEST(KeyDecode, EverythingButKeysIsConsumedWholeAndIgnored) {
  const std::vector<Case> cases = {
      // Alt+key: ESC and a key in one burst is neither ESC nor the key.
      {"\x1bx", ""},
      {"\x1bxy", "T79"},
      {"\x1b\x1b", ""},
      {"\x1bO", ""},
      {"\x1b\r", ""},
      {"\x1b[", ""},
      {"\x1b" + u8(u8"漢") + "a", "T61"},
      {"\x1b\x1b[A", ""},
      {"\x1b\x1b[Ax", "T78"},
      {"\x1b\x1bx", "T78"},
      {"\x1b\x1bOPz", "T7A"},
      {"a\x1b"
       "bc",
       "T61 T63"},
      // Control sequences of any length.
      {"\x1b[" + digits(300) + "mz", "T7A"},
      {"\x1b[" + digits(20) + ";" + digits(40) + "Hz", "T7A"},
      {"\x1b[?" + digits(5000) + "hq", "T71"},
      {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12m\x1b[A", "S3A"},
      {"\x1b[" + digits(30) + "\rz", "T0D T7A"},
      {"\x1b[" + digits(22) + "$rz", "T7A"},
      {"\x1bO" + digits(20) + "mz", "T7A"},
      // Strings: OSC, DCS, SOS, PM, APC, ended by BEL or ST, with any bytes inside.
      {"\x1b]0;title\x07z", "T7A"},
      {"\x1b]0;title\x1b\\z", "T7A"},
      {"\x1b]52;c;" + std::string(6000, 'Q') + "\x07q", "T71"},
      {"\x1b]2;" + u8(u8"漢字") +
           "\x07"
           "e",
       "T65"},
      {"\x1bP1$r0m\x1b\\a", "T61"},
      {"\x1bXsos\x1b\\d", "T64"},
      {"\x1b^pm\x07"
       "c",
       "T63"},
      {"\x1b_Gi=1;OK\x1b\\b", "T62"},
      {"\x1b]11;rgb:0/0/0\x1b\\\x1b[B", "S3D"},
      // An ESC inside a string that does not make ST ends it and begins anew.
      {"\x1b]0;t\x1b[A", "S3A"},
      // Mouse reports: X10 (three raw bytes, also above 7Fh) and SGR.
      {"\x1b[M !!x", "T78"},
      {"\x1b[M\xe0\xa1\xa1x", "T78"},
      {"\x1b[M#\x1b\x1bx", "T78"},
      {"\x1b[<0;12;5Mq", "T71"},
      {"\x1b[<0;120;50mq", "T71"},
      {"\x1b[<64;300;200Mq", "T71"},
      // Focus events.
      {"\x1b[Ia", "T61"},
      {"\x1b[Ob", "T62"},
      // Bracketed paste: the markers go, the pasted text is typed.
      {"\x1b[200~hi " + u8(u8"漢") + "\x1b[201~", "T68 T69 T20 T8ABF"},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {0, 1, 3, 7, 64}) {
      EXPECT_EQ(decode_all(c.bytes, chunk), c.keys)
          << "bytes: " << printable(c.bytes).substr(0, 120) << " in reads of " << chunk;
    }
  }
}

TEST(KeyDecode, SequenceSplitAcrossReadsWaitsForItsRest) {
  const std::vector<Case> cases = {
      {"\x1b[1;5D", "S3B+c"}, {"\x1bOP", "S62"},  {"\x1b[24;2~", "S8D+s"}, {"\x1b[[A", "S62"},
      {u8(u8"漢"), "T8ABF"},  {u8(u8"ｱ"), "TB1"}, {"\x1b[3~", "S39"},
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    int n = static_cast<int>(c.bytes.size());
    for (int k = 1; k < n; ++k) {
      TermKey key{};
      KeyDecoder state{};
      KeyDecodeResult r = key_decode(&state, p, k, 0, &key);
      EXPECT_EQ(r.status, KEYDEC_MORE) << "bytes: " << printable(c.bytes) << " first " << k;
    }
    TermKey key{};
    KeyDecoder state{};
    KeyDecodeResult r = key_decode(&state, p, n, 0, &key);
    ASSERT_EQ(r.status, KEYDEC_KEY) << "bytes: " << printable(c.bytes);
    EXPECT_EQ(r.used, n) << "bytes: " << printable(c.bytes);
    EXPECT_EQ(describe(key), c.keys) << "bytes: " << printable(c.bytes);
  }
}

TEST(KeyDecode, KeyCarriesTheTerminalsOwnBytes) {
  const std::vector<std::string> cases = {"\x1b[1;5D", "\x7f", u8(u8"漢"), "\x1b", "\x1bOQ"};
  for (const std::string& bytes : cases) {
    TermKey k{};
    KeyDecoder state{};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    KeyDecodeResult r = key_decode(&state, p, static_cast<int>(bytes.size()), 1, &k);
    ASSERT_EQ(r.status, KEYDEC_KEY) << "bytes: " << printable(bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(k.raw), static_cast<size_t>(k.raw_len)), bytes)
        << "bytes: " << printable(bytes);
  }
}

// A pause ends what is open: "ESC P" with nothing after it is Alt+P, and a
// string or sequence cut off by a pause leaves the keys after it alone.
TEST(KeyDecode, PauseEndsWhatIsOpen) {
  struct Split {
    std::string before, after;
    std::string keys;  // of `after`
  };
  const std::vector<Split> cases = {
      {"\x1bP", "abc", "T61 T62 T63"}, {"\x1b]", "x", "T78"},     {"\x1b_", "\x1b[A", "S3A"},
      {"\x1b]0;cut", "ok", "T6F T6B"}, {"\x1bP1$r", "\r", "T0D"}, {"\x1b[" + digits(20), "mz", "T6D T7A"},
  };
  for (const Split& c : cases) {
    KeyDecoder state{};
    TermKey k{};
    std::string rest = c.before;
    while (!rest.empty()) {
      const auto* p = reinterpret_cast<const unsigned char*>(rest.data());
      KeyDecodeResult r = key_decode(&state, p, static_cast<int>(rest.size()), 0, &k);
      if (r.status == KEYDEC_MORE) r = key_decode(&state, p, static_cast<int>(rest.size()), 1, &k);
      ASSERT_NE(r.status, KEYDEC_KEY) << "bytes: " << printable(c.before);
      rest.erase(0, static_cast<size_t>(r.used));
    }
    key_decode_pause(&state);
    EXPECT_EQ(state.open, KEYOPEN_NONE) << "bytes: " << printable(c.before);
    EXPECT_EQ(decode_all(c.after, 0, state), c.keys)
        << "bytes: " << printable(c.before) << " then " << printable(c.after);
  }
}

// A sequence longer than any key is not waited for: its bytes so far are
// thrown away at once, and its rest as it comes.
TEST(KeyDecode, LookAheadIsBounded) {
  std::string bytes = "\x1b[" + std::string(30, '1');
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  TermKey k{};
  KeyDecoder state{};
  KeyDecodeResult r = key_decode(&state, p, static_cast<int>(bytes.size()), 0, &k);
  EXPECT_EQ(r.status, KEYDEC_SKIP);
  EXPECT_EQ(r.used, static_cast<int>(bytes.size()));
  EXPECT_EQ(state.open, KEYOPEN_CSI);
  const unsigned char rest[] = "22mx";
  r = key_decode(&state, rest, 4, 0, &k);
  EXPECT_EQ(r.status, KEYDEC_SKIP);
  EXPECT_EQ(r.used, 3);
  EXPECT_EQ(state.open, KEYOPEN_NONE);
  EXPECT_EQ(key_decode(&state, p, 0, 0, &k).status, KEYDEC_MORE);
}

}  // namespace

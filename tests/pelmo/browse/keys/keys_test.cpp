// The browser's one table of keys: each key a terminal sends reaches it as
// one code, no key means two things on one screen, the line of keys always
// ends with the help and the quit within the screen's width, and the
// manual's KEYS section names every key of the table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pelmo/browse/keys/keys.h"
#include "pelmo/record_edit_fixture.h"
#include "term/key_decode.h"

namespace {

// Starts from a zeroed decoder, so nothing carries over between cases. Bytes that do not decode to
// a key give BK_NONE, which no case expects, so they fail the comparison.
int decoded(const std::string& bytes) {
  KeyDecoder d{};
  TermKey k{};
  const KeyDecodeResult r =
      key_decode(&d, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), 1, &k);
  return r.status == KEYDEC_KEY ? browse_key_of(k) : BK_NONE;
}

// Several sequences may share a code: ESC [ H and ESC [ 1 ~ are both Home. Modifiers are or-ed
// onto the code, F12 is BK_F1 + 11, and text arrives in Shift-JIS: 漢 is BK_DOUBLE with 8ABFh, an
// emoji BK_UNMAPPED.
TEST(BrowseKeys, EachTerminalKeyIsOneCode) {
  const struct {
    std::string bytes;
    int key;
  } cases[] = {
      {"\x1b[A", BK_UP},
      {"\x1bOB", BK_DOWN},
      {"\x1b[D", BK_LEFT},
      {"\x1b[C", BK_RIGHT},
      {"\x1b[5~", BK_PGUP},
      {"\x1b[6~", BK_PGDN},
      {"\x1b[H", BK_HOME},
      {"\x1b[F", BK_END},
      {"\x1b[1~", BK_HOME},
      {"\x1b[4~", BK_END},
      {"\x1b[1;5H", BK_HOME | BK_CTRL},
      {"\x1b[1;5F", BK_END | BK_CTRL},
      {"\x1b[3~", BK_DEL},
      {"\x1bOQ", BK_F1 + 1},
      {"\x1b[24~", BK_F1 + 11},
      {"\x1b[1;2Q", (BK_F1 + 1) | BK_SHIFT},
      {"q", 'q'},
      {"\r", 13},
      {"\x1b", 27},
      {"\x7f", 8},
      {"\x13", bk_ctrl('S')},
      {"\x1a", bk_ctrl('Z')},
      {"\t", 9},
      {u8s(u8"漢"), BK_DOUBLE | 0x8ABF},
      {u8s(u8"ｱ"), 0xB1},
      {u8s(u8"😀"), BK_UNMAPPED},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.bytes), c.key) << c.bytes;
}

TEST(BrowseKeys, NoKeyMeansTwoThingsOnOneScreen) {
  for (unsigned screen : {ON_GRID, ON_FORM, ON_COUNTS, ON_HELP, ON_CONFLICTS}) {
    std::set<int> seen;
    for (const KeyBinding& b : browse_bindings()) {
      // The screens of a binding are a bit mask, so a key may be bound again on another screen;
      // the set starts empty for each one.
      if (!(b.screens & screen)) continue;
      EXPECT_TRUE(seen.insert(b.key).second) << b.name << " twice on screen " << screen;
      EXPECT_EQ(browse_action(screen, b.key), b.action) << b.name;
    }
  }
}

TEST(BrowseKeys, TheLineOfKeysFitsAndEndsWithHelpAndQuit) {
  for (unsigned screen : {ON_GRID, ON_FORM, ON_COUNTS, ON_HELP, ON_CONFLICTS}) {
    for (int cols : {80, 132}) {
      // Three bits give every mix of the context: 5 sets its first and third members and clears
      // the second.
      for (int flags = 0; flags < 8; ++flags) {
        const HintContext now{(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0};
        const std::string line = browse_hints(screen, cols, now);
        EXPECT_LE(static_cast<int>(line.size()), cols) << line;
        EXPECT_EQ(line.substr(line.size() - 14), "? keys  q quit") << line;
        const bool saves = screen == ON_GRID || screen == ON_FORM || screen == ON_CONFLICTS;
        // Compared both ways: the save hint must show when it applies and be absent otherwise,
        // while the edit hint below is only required to be absent from a read-only table.
        EXPECT_EQ(line.find("^S save") != std::string::npos, saves && now.changes && now.writable) << line;
        if (!now.writable) {
          EXPECT_EQ(line.find("e edit"), std::string::npos) << line;
        }
      }
    }
  }
}

TEST(BrowseKeys, TheManualNamesEveryKey) {
  const std::string page = read_file_bytes(std::string(PELMO_SOURCE_DIR) + "/man/pelmo.1");
  // Starting one past the KEYS heading keeps it from being found again. If KEYS is the last
  // section, to is npos and the substr below runs to the end of the page.
  const size_t from = page.find("\n.SH KEYS\n"), to = page.find("\n.SH ", from + 1);
  ASSERT_NE(from, std::string::npos) << "man/pelmo.1 has no KEYS section";
  const std::string keys = page.substr(from, to - from);
  for (const KeyBinding& b : browse_bindings()) {
    std::string name = b.name;
    std::string roff;  // "-" is written "\-" in the page
    for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(keys.find(roff), std::string::npos) << b.name << " (" << b.what << ") is not in the manual's KEYS";
  }
}

}  // namespace

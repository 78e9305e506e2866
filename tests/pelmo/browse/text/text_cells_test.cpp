// Shift-JIS text on the terminal, character by character: its text and its
// columns (double-width characters in two, the ambiguous-width ones and the
// box-drawing ones filled out to two), control bytes as visible escapes,
// and the cuts by whole characters that the grid and the edit line make.
#include <gtest/gtest.h>

#include <string>

#include "term/grid.h"
#include "pelmo/browse/browse.h"
#include "pelmo/browse/draw/draw.h"
#include "pelmo/browse/text/text_cells.h"
#include "pelmo/record_edit_fixture.h"

namespace {

struct GlyphCase {
  const char* name;
  std::string sjis;  // one character (and what follows it)
  std::string utf8;  // what is sent
  int cols, bytes;
};

TEST(TextCells, EachKindOfCharacterHasItsTextAndColumns) {
  const GlyphCase cases[] = {
      {"ASCII", "A", "A", 1, 1},
      {"backslash", "\\", "\\", 1, 1},
      {"half-width katakana", "\xB1", u8s(u8"ｱ"), 1, 1},
      {"kanji", "漢", u8s(u8"漢"), 2, 2},
      {"kanji whose second byte is 5Ch", "表", u8s(u8"表"), 2, 2},
      {"full-width letter", "Ａ", u8s(u8"Ａ"), 2, 2},
      {"ideographic space", "\x81\x40", u8s(u8"　"), 2, 2},
      {"ambiguous arrow", "↑", u8s(u8"↑ "), 2, 2},
      {"ambiguous star", "★", u8s(u8"★ "), 2, 2},
      {"Greek letter", "α", u8s(u8"α "), 2, 2},
      {"Cyrillic letter", "Ж", u8s(u8"Ж "), 2, 2},
      {"box corner with a right arm", "┌", u8s(u8"┌─"), 2, 2},
      {"box vertical", "│", u8s(u8"│ "), 2, 2},
      {"PC-9801 box row", "\x86\xA2", u8s(u8"──"), 2, 2},
      {"NEC circled digit (ambiguous)", "①", u8s(u8"① "), 2, 2},
      {"NEC sign, wide", "㈱", u8s(u8"㈱"), 2, 2},
      {"IBM kanji", "髙", u8s(u8"髙"), 2, 2},
      {"pair without a character", "\x85\x40", "??", 2, 2},
      {"byte without a character", "\xA0", "?", 1, 1},
      {"lead byte that ends the text", "\x88", "?", 1, 1},
      {"control byte", "\x01", "\\x01", 4, 1},
      {"escape", "\x1B", "\\x1B", 4, 1},
      {"delete", "\x7F", "\\x7F", 4, 1},
  };
  for (const GlyphCase& c : cases) {
    const TextGlyph g = text_glyph_at(c.sjis.data(), c.sjis.size(), 0);
    EXPECT_EQ(std::string(g.text, static_cast<size_t>(g.len)), c.utf8) << c.name;
    EXPECT_EQ(g.cols, c.cols) << c.name;
    EXPECT_EQ(g.bytes, c.bytes) << c.name;
    EXPECT_EQ(text_columns(c.sjis.data(), c.sjis.size()), c.cols) << c.name;
  }
}

TEST(TextCells, CharactersStartWhereTheTextSaysAndFitByWholeCharacters) {
  // 表 is 95h 5Ch: its second byte is no backslash of its own.
  const std::string s = "a表\\ｱ漢";
  EXPECT_EQ(text_columns(s.data(), s.size()), 1 + 2 + 1 + 1 + 2);
  int used = 0;
  EXPECT_EQ(text_fit(s.data(), s.size(), 2, &used), 1u) << "the kanji does not fit in the one column left";
  EXPECT_EQ(used, 1);
  EXPECT_EQ(text_fit(s.data(), s.size(), 3, &used), 3u);
  EXPECT_EQ(text_fit(s.data(), s.size(), 6, &used), 5u);
  EXPECT_EQ(used, 5);
  EXPECT_EQ(text_fit(s.data(), s.size(), 100, &used), s.size());
  EXPECT_EQ(text_char_before(s.data(), 3), 1u) << "back over 表, not onto its 5Ch";
  EXPECT_EQ(text_char_before(s.data(), 4), 3u);
  EXPECT_EQ(text_char_before(s.data(), s.size()), 5u);
}

TEST(TermGrid, AWideCharacterNeverStandsHalfOnTheGrid) {
  TermGrid g;
  grid_reset(&g, 6, 2);
  const std::string kan = u8s(u8"漢");
  EXPECT_EQ(grid_put(&g, 0, 0, kan.data(), static_cast<int>(kan.size()), 2, TermStyle{}, 6), 2);
  EXPECT_EQ(grid_put(&g, 4, 0, kan.data(), static_cast<int>(kan.size()), 2, TermStyle{}, 6), 2);
  // At the last column, or before a limit, it is a blank.
  EXPECT_EQ(grid_put(&g, 5, 1, kan.data(), static_cast<int>(kan.size()), 2, TermStyle{}, 6), 1);
  EXPECT_EQ(grid_put(&g, 2, 1, kan.data(), static_cast<int>(kan.size()), 2, TermStyle{}, 3), 1);
  EXPECT_EQ(grid_text(g), u8s(u8"漢  漢\n") + "\n");
  // Writing over either half takes the whole character away.
  grid_put(&g, 1, 0, "x", 1, 1, TermStyle{}, 6);
  grid_fill(&g, 4, 0, 1, TermStyle{});
  EXPECT_EQ(grid_text(g), " x\n\n");
  for (const TermCell& c : g.cells) EXPECT_NE(c.cols, 0) << "no right half is left without its left";
}

}  // namespace

namespace {

// A stored control character (a name that would set the terminal's title)
// reaches the screen as its escape, in the grid, the form and the memo pane.
TEST(TextCells, AStoredControlNeverReachesTheScreenAsTheByte) {
  SampleDb db;
  SampleRecord r;
  r.fields[0] = "A\x1B]0;X\x07";
  r.fields[4] = "tab\there";
  r.memo = "line\x1B[2Jone\r\n\tindented\r\n";
  db.records.push_back(r);
  TempDir dir;
  const std::string path = dir.file("C.DBF");
  ASSERT_EQ(sample_build(path.c_str(), db), 0);
  BrowseState st;
  std::string why;
  ASSERT_EQ(browse_open(&st, path.c_str(), false, false, &why), 0) << why;
  st.colour = false;
  browse_resize(&st, 80, 24);
  while (browse_work(&st, 1 << 20)) {
  }
  for (int screen = 0; screen < 2; ++screen) {
    if (screen == 1) {
      browse_handle_key(&st, 13);
      browse_form_memo(&st);
    }
    TermGrid g;
    browse_draw(&g, st, false);
    const std::string text = grid_text(g);
    for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 || c == '\n') << "byte " << int(c) << " in:\n" << text;
    // The grid cuts the name at its column; the form shows it whole.
    EXPECT_NE(text.find(screen == 0 ? "A\\x1B]0;X\\x0 " : "A\\x1B]0;X\\x07"), std::string::npos) << text;
    EXPECT_NE(text.find("tab\\x09here"), std::string::npos) << "a field's tab is a control" << text;
    if (screen == 1) {
      EXPECT_NE(text.find("line\\x1B[2Jone"), std::string::npos) << text;
      EXPECT_NE(text.find("\n         indented"), std::string::npos) << "a memo's tab stands" << text;
    }
  }
}

}  // namespace

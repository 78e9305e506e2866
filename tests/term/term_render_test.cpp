#include "term/term_render.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vt_screen.h"

namespace {

constexpr uint8_t WHITE = 0xE1;        // colour 7
constexpr uint8_t FIELD = 0x85;        // colour 14: green, reverse
constexpr uint8_t RED_REVERSE = 0x45;  // colour 12

std::string u8(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }

void blank(TermScreen* s) {
  for (int i = 0; i < TERM_CELLS; ++i) {
    s->chars[i] = 0x20;
    s->attrs[i] = WHITE;
  }
}

void put_ascii(TermScreen* s, int col, int row, uint8_t attr, const char* text) {
  for (int i = row * TERM_COLS + col; *text; ++text, ++i) {
    s->chars[i] = static_cast<unsigned char>(*text);
    s->attrs[i] = attr;
  }
}

// A full-width character from its JIS pair, as the screen layer lays it out.
void put_wide(TermScreen* s, int col, int row, uint8_t attr, unsigned jis1, unsigned jis2) {
  int i = row * TERM_COLS + col;
  auto w = static_cast<uint16_t>((jis2 << 8) | (jis1 - 0x20));
  s->chars[i] = w;
  s->chars[i + 1] = static_cast<uint16_t>(w | 0x8080);
  s->attrs[i] = s->attrs[i + 1] = attr;
}

TermCursor hidden_cursor() { return TermCursor{0, 0, 0, 0, 0, 15, 15}; }
TermCursor block_at(int col, int row) { return TermCursor{col, row, 1, 0, 0, 15, 15}; }

std::string printable(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c == 0x1B)
      s += "ESC";
    else
      s += static_cast<char>(c);
  }
  return s;
}

size_t count_of(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// The name-entry frame and its 50-byte field, drawn with the PC-9801 light
// box pieces, as the jobs show it.
void name_entry_screen(TermScreen* s) {
  blank(s);
  const int col = 2, top = 11;
  put_wide(s, col, top, WHITE, 0x2C, 0x30);
  for (int k = 0; k < 28; ++k) put_wide(s, col + 2 + 2 * k, top, WHITE, 0x2C, 0x24);
  put_wide(s, col + 58, top, WHITE, 0x2C, 0x34);
  for (int r = top + 1; r <= top + 2; ++r) {
    put_wide(s, col, r, WHITE, 0x2C, 0x26);
    put_wide(s, col + 58, r, WHITE, 0x2C, 0x26);
  }
  put_ascii(s, col + 2, top + 1, WHITE, "Name of the new database, with .DBF:");
  put_wide(s, col, top + 3, WHITE, 0x2C, 0x38);
  for (int k = 0; k < 28; ++k) put_wide(s, col + 2 + 2 * k, top + 3, WHITE, 0x2C, 0x24);
  put_wide(s, col + 58, top + 3, WHITE, 0x2C, 0x3C);
  for (int k = 0; k < 50; ++k) put_ascii(s, 4 + k, 13, FIELD, " ");
}

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    std::memset(&shown, 0, sizeof shown);
  }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }

  // Render and feed the terminal model; returns this render's bytes.
  std::string draw(const TermScreen& s, const TermCursor& c) {
    std::string out;
    term_render(s, c, &shown, &out);
    vt_feed(&vt, out);
    EXPECT_EQ(vt.error, "") << printable(out);
    return out;
  }

  // What a terminal shows after one full render of s.
  VtScreen fresh(const TermScreen& s, const TermCursor& c) {
    TermShown none;
    std::memset(&none, 0, sizeof none);
    std::string out;
    term_render(s, c, &none, &out);
    VtScreen v;
    vt_feed(&v, out);
    return v;
  }

  TermShown shown;
  VtScreen vt;
};

TEST_F(Render, FirstDrawWritesEveryCellInOneBuffer) {
  TermScreen s;
  name_entry_screen(&s);
  std::string out = draw(s, block_at(4, 13));
  for (int r = 0; r < TERM_ROWS; ++r)
    for (int c = 0; c < TERM_COLS; ++c) EXPECT_TRUE(vt.cells[r][c].written) << "row " << r << " col " << c;
  EXPECT_EQ(out.rfind("\x1b[?25l", 0), 0u) << "the cursor is hidden first";
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_TRUE(vt.cursor_visible);
  EXPECT_EQ(vt.row, 13);
  EXPECT_EQ(vt.col, 4);
  // The frame is closed and its right edge stands at column 60.
  EXPECT_EQ(vt.cells[11][3].text, u8(u8"─"));
  for (int r = 11; r <= 14; ++r) {
    const std::string edge = r == 11 ? u8(u8"┐") : r == 14 ? u8(u8"┘") : u8(u8"│");
    EXPECT_EQ(vt.cells[r][60].text, edge) << "row " << r;
    EXPECT_EQ(vt.cells[r][2].text, r == 11 ? u8(u8"┌") : r == 14 ? u8(u8"└") : u8(u8"│")) << "row " << r;
  }
  EXPECT_EQ(vt.cells[11][59].text, u8(u8"─"));
}

TEST_F(Render, UnchangedModelAndCursorWriteNothing) {
  TermScreen s;
  name_entry_screen(&s);
  draw(s, block_at(4, 13));
  EXPECT_EQ(draw(s, block_at(4, 13)), "");
  draw(s, hidden_cursor());
  EXPECT_EQ(draw(s, hidden_cursor()), "");
}

TEST_F(Render, TypingIntoTheNameFieldStaysWithinBudget) {
  TermScreen s;
  name_entry_screen(&s);
  draw(s, block_at(4, 13));
  struct Step {
    const char* what;
    void (*edit)(TermScreen*);
    int cursor_col;
  };
  const std::vector<Step> steps = {
      {"ASCII letter", [](TermScreen* m) { put_ascii(m, 4, 13, FIELD, "/"); }, 5},
      {"second letter", [](TermScreen* m) { put_ascii(m, 5, 13, FIELD, "h"); }, 6},
      {"kanji", [](TermScreen* m) { put_wide(m, 6, 13, FIELD, 0x34, 0x41); }, 8},
      {"back over the kanji", [](TermScreen* m) { put_ascii(m, 6, 13, FIELD, "  "); }, 6},
  };
  for (const Step& st : steps) {
    st.edit(&s);
    std::string out = draw(s, block_at(st.cursor_col, 13));
    EXPECT_LE(out.size(), 64u) << st.what << ": " << printable(out);
    EXPECT_GT(out.size(), 0u) << st.what;
    std::string why;
    EXPECT_TRUE(vt_same(vt, fresh(s, block_at(st.cursor_col, 13)), &why)) << st.what << ": " << why;
  }
}

TEST_F(Render, AttributeRunSetsItsSgrOnce) {
  TermScreen s;
  blank(&s);
  draw(s, hidden_cursor());
  for (int k = 0; k < 38; ++k) s.attrs[7 * TERM_COLS + 18 + k] = RED_REVERSE;
  put_ascii(&s, 20, 7, RED_REVERSE, "Press a key");
  std::string out = draw(s, hidden_cursor());
  EXPECT_EQ(count_of(out, term_sgr(RED_REVERSE)), 1u) << printable(out);
  EXPECT_EQ(count_of(out, "\x1b["), 2u) << "one move and one SGR: " << printable(out);
}

TEST_F(Render, FullWidthCharacterIsRedrawnWhole) {
  TermScreen s;
  blank(&s);
  put_wide(&s, 10, 5, WHITE, 0x24, 0x22);  // あ
  draw(s, hidden_cursor());
  // Only the right half's attribute changes: both cells are drawn again.
  s.attrs[5 * TERM_COLS + 11] = FIELD;
  std::string out = draw(s, hidden_cursor());
  EXPECT_NE(out.find("\x1b[6;11H"), std::string::npos) << printable(out);
  EXPECT_NE(out.find(u8(u8"あ")), std::string::npos) << printable(out);
  // The left half overwritten: the orphaned right half shows as a space.
  put_ascii(&s, 10, 5, WHITE, "X");
  out = draw(s, hidden_cursor());
  EXPECT_EQ(vt.cells[5][10].text, "X");
  EXPECT_EQ(vt.cells[5][11].text, " ");
  std::string why;
  EXPECT_TRUE(vt_same(vt, fresh(s, hidden_cursor()), &why)) << why;
}

TEST_F(Render, SecretCellsAreBlank) {
  TermScreen s;
  blank(&s);
  put_ascii(&s, 0, 0, 0xE0, "PW");
  put_wide(&s, 2, 0, 0xE0, 0x34, 0x41);
  draw(s, hidden_cursor());
  EXPECT_EQ(vt_row_text(vt, 0).substr(0, 5), "     ");
}

TEST_F(Render, CursorShapeVisibilityAndPlace) {
  struct Case {
    TermCursor cursor;
    std::string bytes;  // after a draw with the cursor hidden and nothing else changed
  };
  const std::vector<Case> cases = {
      {TermCursor{4, 13, 1, 0, 0, 15, 15}, "\x1b[14;5H\x1b[1 q\x1b[?25h"},
      {TermCursor{4, 13, 1, 1, 0, 15, 15}, "\x1b[14;5H\x1b[2 q\x1b[?25h"},
      {TermCursor{0, 0, 1, 0, 8, 15, 15}, "\x1b[H\x1b[3 q\x1b[?25h"},
      {TermCursor{79, 24, 1, 1, 12, 15, 15}, "\x1b[25;80H\x1b[4 q\x1b[?25h"},
      {TermCursor{0, 3, 1, 0, 7, 15, 15}, "\x1b[4H\x1b[1 q\x1b[?25h"},
      {TermCursor{0, 3, 1, 0, 10, 15, 19}, "\x1b[4H\x1b[3 q\x1b[?25h"},
      {TermCursor{9, 9, 0, 0, 0, 15, 15}, ""},
  };
  TermScreen s;
  blank(&s);
  for (const Case& c : cases) {
    draw(s, hidden_cursor());
    shown.shape = -1;
    shown.row = shown.col = -1;
    std::string out = draw(s, c.cursor);
    EXPECT_EQ(printable(out), printable(c.bytes)) << "cursor at " << c.cursor.col << "," << c.cursor.row << " top "
                                                  << c.cursor.top << " steady " << c.cursor.steady;
  }
  // A shown cursor that only moves: one short move, no hiding.
  draw(s, block_at(4, 13));
  EXPECT_EQ(printable(draw(s, block_at(5, 13))), printable("\x1b[C"));
  EXPECT_EQ(printable(draw(s, hidden_cursor())), printable("\x1b[?25l"));
}

TEST(RenderSgr, AttributeBytesToSgr) {
  struct Case {
    uint8_t attr;
    std::string sgr;
  };
  const std::vector<Case> cases = {
      {0x01, "\x1b[0;30m"},   {0x21, "\x1b[0;34m"},   {0x41, "\x1b[0;31m"},   {0x61, "\x1b[0;35m"},
      {0x81, "\x1b[0;32m"},   {0xA1, "\x1b[0;36m"},   {0xC1, "\x1b[0;33m"},   {0xE1, "\x1b[0;37m"},
      {0xE5, "\x1b[0;37;7m"}, {0x43, "\x1b[0;31;5m"}, {0x09, "\x1b[0;30;4m"}, {0x47, "\x1b[0;31;7;5m"},
      {0xF1, "\x1b[0;37m"},   {0xE0, "\x1b[0m"},      {0x00, "\x1b[0m"},
  };
  for (const Case& c : cases) EXPECT_EQ(printable(term_sgr(c.attr)), printable(c.sgr)) << "attribute " << int(c.attr);
}

// Any sequence of edits drawn by difference leaves the terminal exactly as a
// full draw of the final model would.
TEST_F(Render, DifferenceDrawsMatchFullDraws) {
  std::mt19937 rng(20240611);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const uint8_t attrs[] = {WHITE, FIELD, RED_REVERSE, 0x43, 0xE0, 0x09, 0xC1};
  const unsigned wide[][2] = {{0x24, 0x22}, {0x34, 0x41}, {0x22, 0x2C}, {0x2C, 0x24},
                              {0x2C, 0x30}, {0x2C, 0x29}, {0x7E, 0x7E}};
  TermScreen s;
  blank(&s);
  TermCursor cur = hidden_cursor();
  for (int step = 0; step < 400; ++step) {
    int edits = 1 + pick(4);
    for (int e = 0; e < edits; ++e) {
      int row = pick(TERM_ROWS), col = pick(TERM_COLS);
      int i = row * TERM_COLS + col;
      switch (pick(6)) {
        case 0: s.chars[i] = static_cast<uint16_t>(0x21 + pick(94)); break;
        case 1:
          if (col < TERM_COLS - 1) {
            const unsigned* w = wide[pick(7)];
            put_wide(&s, col, row, attrs[pick(7)], w[0], w[1]);
          }
          break;
        case 2: s.attrs[i] = attrs[pick(7)]; break;
        case 3: s.chars[i] = static_cast<uint16_t>(s.chars[i] ^ 0x8080); break;  // a stray half
        case 4: s.chars[i] = pick(2) ? 0xB1 : 0x4109; break;
        default: cur = TermCursor{pick(TERM_COLS), pick(TERM_ROWS), pick(2), pick(2), pick(16), 15, 15}; break;
      }
    }
    if (step % 50 == 0) shown.valid = 0;  // a resize now and then
    std::string out = draw(s, cur);
    std::string why;
    ASSERT_TRUE(vt_same(vt, fresh(s, cur), &why)) << "step " << step << ": " << why;
  }
}

}  // namespace

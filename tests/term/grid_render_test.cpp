// Drawing a cell grid of any size by difference: a first draw that leaves
// every cell as the grid has it, nothing sent when nothing changed, a change
// sent as the few bytes it needs, and any run of edits (wide characters over
// narrow ones and back, styles, the cursor, a new size) leaving the terminal
// exactly as a full draw of the last grid would.
#include "term/grid_render.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>

#include "vt_screen.h"

namespace {

std::string u8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

void put_text(TermGrid* g, int col, int row, const std::string& ascii, TermStyle s = {}) {
  grid_put_ascii(g, col, row, ascii, s, g->cols);
}

void put_wide(TermGrid* g, int col, int row, const std::string& utf8, TermStyle s = {}) {
  grid_put(g, col, row, utf8.data(), static_cast<int>(utf8.size()), 2, s, g->cols);
}

class GridRender : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }

  // Render into the terminal model vt; the bytes of this render.
  std::string draw(const TermGrid& g, const TermGridCursor& c) {
    std::string out;
    term_grid_render(g, c, &shown, &out);
    vt_feed(&vt, out);
    EXPECT_EQ(vt.error, "");
    return out;
  }
  // What a terminal of the grid's size shows after one full draw.
  VtScreen fresh(const TermGrid& g, const TermGridCursor& c) {
    TermGridShown none;
    std::string out;
    term_grid_render(g, c, &none, &out);
    VtScreen v(g.cols, g.rows);
    vt_feed(&v, out);
    return v;
  }
  void resize_terminal(int cols, int rows) {
    vt = VtScreen(cols, rows);
    shown.valid = false;
  }
  TermGridShown shown;
  VtScreen vt{132, 43};
};

TEST_F(GridRender, AFirstDrawShowsEveryCellAndTheCursorLast) {
  TermGrid g;
  grid_reset(&g, 132, 43);
  put_text(&g, 0, 0, "pelmo browse", TermStyle{7, 4, TERM_BOLD});
  put_wide(&g, 10, 5, u8(u8"漢"));
  put_wide(&g, 130, 42, u8(u8"字"), TermStyle{3, TERM_DEFAULT, TERM_UNDERLINE});
  const std::string out = draw(g, TermGridCursor{true, 4, 41});
  EXPECT_EQ(out.rfind("\x1b[?25l", 0), 0u) << "the cursor is hidden first";
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(vt_row_text(vt, 0).substr(0, 12), "pelmo browse");
  EXPECT_EQ(vt.cells[0][0].sgr, "\x1b[0;1;37;44m");
  EXPECT_EQ(vt.cells[5][10].text, u8(u8"漢"));
  EXPECT_EQ(vt.cells[42][130].text, u8(u8"字")) << "a wide character in the last two columns";
  EXPECT_EQ(vt.cells[42][130].sgr, "\x1b[0;4;33m");
  EXPECT_TRUE(vt.cursor_visible);
  EXPECT_EQ(vt.row, 41);
  EXPECT_EQ(vt.col, 4);
  EXPECT_EQ(draw(g, TermGridCursor{true, 4, 41}), "") << "nothing changed: nothing is sent";
}

TEST_F(GridRender, AChangeSendsOnlyWhatChanged) {
  TermGrid g;
  grid_reset(&g, 132, 43);
  put_text(&g, 0, 20, std::string(132, 'x'));
  draw(g, TermGridCursor{});
  put_text(&g, 40, 20, "y");
  EXPECT_EQ(draw(g, TermGridCursor{}), "\x1b[21;41Hy");
  // A wide character over two narrow ones, then two narrow ones over it.
  put_wide(&g, 50, 20, u8(u8"表"));
  draw(g, TermGridCursor{});
  EXPECT_EQ(vt_row_text(vt, 20).substr(48, 5), "xx" + u8(u8"表"));
  put_text(&g, 50, 20, "ab");
  EXPECT_EQ(draw(g, TermGridCursor{}), "\x1b[21;51Hab");
  EXPECT_EQ(vt_row_text(vt, 20).substr(48, 6), "xxabxx");
}

TEST_F(GridRender, DifferenceDrawsMatchFullDraws) {
  std::mt19937 rng(20261101);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const TermStyle styles[] = {{},
                              {7, 4, TERM_BOLD},
                              {0, 6, 0},
                              {3, TERM_DEFAULT, TERM_BOLD},
                              {TERM_DEFAULT, TERM_DEFAULT, TERM_REVERSE},
                              {1, TERM_DEFAULT, TERM_UNDERLINE | TERM_BOLD}};
  const std::string wide[] = {u8(u8"漢"), u8(u8"ア"), u8(u8"↑ "), u8(u8"┌─"), u8(u8"Ａ")};
  int cols = 132, rows = 43;
  TermGrid g;
  grid_reset(&g, cols, rows);
  TermGridCursor cur;
  for (int step = 0; step < 400; ++step) {
    if (step % 80 == 79) {  // a new size now and then
      cols = pick(2) ? 80 : 132;
      rows = pick(2) ? 24 : 43;
      grid_reset(&g, cols, rows);
      resize_terminal(cols, rows);
    }
    for (int e = 1 + pick(6); e > 0; --e) {
      const int row = pick(rows), col = pick(cols);
      const TermStyle s = styles[pick(6)];
      switch (pick(5)) {
        case 0: put_text(&g, col, row, std::string(1, static_cast<char>('!' + pick(94))), s); break;
        case 1: put_wide(&g, col, row, wide[pick(5)], s); break;
        case 2: grid_restyle(&g, col, row, 1 + pick(8), s); break;
        case 3: grid_fill(&g, col, row, 1 + pick(20), s); break;
        default: cur = TermGridCursor{pick(2) == 1, pick(cols), pick(rows)}; break;
      }
    }
    draw(g, cur);
    std::string why;
    ASSERT_TRUE(vt_same(vt, fresh(g, cur), &why)) << "step " << step << ": " << why;
  }
}

}  // namespace

// The browser's screens as a person sees them, drawn without a terminal:
// golden screens of the catalogue at 80 x 24 and 132 x 43 (the grid, the
// form with its wrapped memo text, a search, a filter, a sort, the counts,
// a conflict), with double-width text in its columns and cut at the right
// edge.  PELMO_WRITE_GOLDEN=1 writes the files from what is drawn.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pelmo/browse/browse_fixture.h"

namespace {

void expect_screen(const std::string& name, const std::string& drawn) {
  const std::string path = std::string(PELMO_TEST_DIR) + "/browse/draw/golden/" + name + ".txt";
  if (std::getenv("PELMO_WRITE_GOLDEN")) write_file_bytes(path, drawn);
  EXPECT_EQ(drawn, read_file_bytes(path)) << name << ":\n" << drawn;
}

struct Size {
  int cols, rows;
  std::string name() const { return std::to_string(cols) + "x" + std::to_string(rows); }
};

class BrowseScreens : public ::testing::TestWithParam<Size> {};

TEST_P(BrowseScreens, GridFormSearchFilterSortCounts) {
  const Size s = GetParam();
  Browser b(s.cols, s.rows);
  b.key(BK_DOWN);
  expect_screen("grid_" + s.name(), b.screen());
  b.key(13);
  expect_screen("form_" + s.name(), b.screen());
  b.keys({9, BK_DOWN, BK_DOWN});  // the memo pane, scrolled two lines
  expect_screen("form_scrolled_" + s.name(), b.screen());
  b.keys({27, 27});
  b.key('/');
  b.type(u8s(u8"京都"));
  expect_screen("search_" + s.name(), b.screen());
  b.key(13);
  b.key('f');
  b.type(u8s(u8"音楽"));
  b.key(13);
  expect_screen("filter_" + s.name(), b.screen());
  b.key(27);
  for (int k = 0; k < 6; ++k) b.key(BK_RIGHT);  // 場所, cut at the right edge at 80 columns
  b.key(']');
  expect_screen("sort_" + s.name(), b.screen());
  b.keys({BK_LEFT, BK_LEFT, 'F'});
  expect_screen("counts_" + s.name(), b.screen());
}

TEST_P(BrowseScreens, ChangesAndAConflict) {
  const Size s = GetParam();
  Browser b(s.cols, s.rows);
  for (int k = 0; k < 4; ++k) b.key(BK_RIGHT);
  b.keys({BK_DOWN, 'e', bk_ctrl('U')});
  b.type(u8s(u8"私の値"));
  expect_screen("edit_" + s.name(), b.screen());
  b.keys({13, BK_UP, 'd'});
  std::string out;
  ASSERT_EQ(run_program(b.dir.path, "pelmo set CAT.DBF 4 FIELD_A=" + u8s(u8"他の値"), &out), 0);
  b.key(bk_ctrl('S'));
  expect_screen("conflicts_" + s.name(), b.screen());
  b.key(13);
  expect_screen("conflict_form_" + s.name(), b.screen());
}

INSTANTIATE_TEST_SUITE_P(Sizes, BrowseScreens, ::testing::Values(Size{80, 24}, Size{132, 43}),
                         [](const ::testing::TestParamInfo<Size>& i) { return i.param.name(); });

}  // namespace

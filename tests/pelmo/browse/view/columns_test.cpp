// The grid's columns: headings from the captions (spaces and ideographic
// spaces around them cut), widths that hold both field and heading, the
// places on a line with the right edge cutting the last one, FILENAME in
// place while the others scroll to bring the current one whole into view,
// hidden and widened columns.
#include <gtest/gtest.h>

#include <string>

#include "pelmo/browse/view/columns.h"
#include "pelmo/browse/view/view.h"
#include "pelmo/record_edit_fixture.h"

namespace {

std::string caption_image(const std::string& a) {
  std::string image(LAYOUT_IMAGE_LENGTH, ' ');
  std::string field = a;
  field.resize(30, ' ');
  image.replace(LAYOUT_FIELD_AT[LAYOUT_FIRST_CAPTION_FIELD].offset, 30, field);
  return image;
}

std::string places(const GridColumns& c, int cols, int lead) {
  ColumnPlace p[GRID_FIELDS];
  const int n = columns_layout(c, cols, lead, p);
  std::string out;
  for (int i = 0; i < n; ++i)
    out += std::to_string(p[i].field) + "@" + std::to_string(p[i].x) + ":" + std::to_string(p[i].shown) + " ";
  return out;
}

TEST(Columns, HeadingsAreTheCaptionsWithoutTheBlanksAroundThem) {
  const std::string image = caption_image("\x81\x40 分類 \x81\x40");
  const auto* img = reinterpret_cast<const unsigned char*>(image.data());
  EXPECT_EQ(columns_heading(img, 4), "分類");
  EXPECT_EQ(columns_heading(img, 5), "FIELD_B") << "a blank caption gives the field's name";
  EXPECT_EQ(columns_heading(img, 0), "FILENAME");
  EXPECT_EQ(columns_heading(nullptr, 4), "FIELD_A");
  // A caption ending in a kanji whose second byte is 40h is no ideographic space.
  const std::string tricky = caption_image("\x81\x40\x88\x40");
  EXPECT_EQ(columns_heading(reinterpret_cast<const unsigned char*>(tricky.data()), 4), "\x88\x40");
}

TEST(Columns, TheCurrentColumnScrollsIntoViewWholeAndFilenameStays) {
  GridColumns c;
  columns_init(&c, nullptr);
  EXPECT_EQ(c.col[0].width, 12);
  EXPECT_EQ(c.col[1].width, 8) << "FILESIZE is 5 bytes but its heading is 8 columns";
  // 80 columns, 8 of them the number and the marks: FIELD_A is cut at the edge.
  EXPECT_EQ(places(c, 80, 8), "0@8:12 1@21:8 2@30:8 3@39:8 4@48:30 5@79:1 ");
  columns_move(&c, 2, 80, 8);  // the last column, FIELD_E
  EXPECT_EQ(c.current, 8);
  EXPECT_EQ(places(c, 80, 8), "0@8:12 8@21:30 ");
  columns_move(&c, -1, 80, 8);
  EXPECT_EQ(places(c, 80, 8), "0@8:12 7@21:30 8@52:28 ");
  columns_move(&c, -2, 80, 8);  // the first, FILENAME, which never scrolls away
  EXPECT_EQ(c.current, 0);
  EXPECT_EQ(places(c, 80, 8), "0@8:12 7@21:30 8@52:28 ");
  columns_move(&c, 1, 80, 8);
  EXPECT_EQ(places(c, 80, 8), "0@8:12 1@21:8 2@30:8 3@39:8 4@48:30 5@79:1 ");
  // At 132 columns more of them stand whole.
  EXPECT_EQ(places(c, 132, 8), "0@8:12 1@21:8 2@30:8 3@39:8 4@48:30 5@79:30 6@110:22 ");
}

TEST(Columns, HiddenAndWidenedColumns) {
  GridColumns c;
  columns_init(&c, nullptr);
  columns_move(&c, 1, 80, 8);  // FILESIZE
  columns_hide_current(&c, 80, 8);
  EXPECT_EQ(c.current, 2) << "the next column shown becomes current";
  columns_hide_current(&c, 80, 8);
  columns_hide_current(&c, 80, 8);
  EXPECT_EQ(places(c, 80, 8), "0@8:12 4@21:30 5@52:28 ");
  columns_widen(&c, 10, 80, 8);
  EXPECT_EQ(c.col[4].width, 40);
  columns_widen(&c, -100, 80, 8);
  EXPECT_EQ(c.col[4].width, GRID_MIN_WIDTH);
  for (int f = 4; f < GRID_FIELDS; ++f) columns_hide_current(&c, 80, 8);
  EXPECT_EQ(places(c, 80, 8), "0@8:12 ") << "the last column shown is never hidden";
  columns_show_all(&c);
  EXPECT_EQ(places(c, 80, 8), "0@8:12 1@21:8 2@30:8 3@39:8 4@48:2 5@51:29 ");
}

TEST(View, CursorAndPageStayInsideTheRows) {
  BrowseView v;
  v.levels.emplace_back();
  for (int32_t r = 3; r < 103; ++r) v.levels[0].rows.push_back(r);
  view_move(&v, 25, 20);
  EXPECT_EQ(v.cursor, 25);
  EXPECT_EQ(v.top, 6) << "the cursor on the last line of the page";
  view_page(&v, 1, 20);
  EXPECT_EQ(v.cursor, 45);
  EXPECT_EQ(v.top, 26) << "a page down keeps the cursor's line";
  view_page(&v, 1, 20);
  view_page(&v, 1, 20);
  view_page(&v, 1, 20);
  EXPECT_EQ(v.cursor, 99) << "the last row";
  EXPECT_EQ(v.top, 80) << "no empty lines below it";
  view_go(&v, -5, 20);
  EXPECT_EQ(v.cursor, 0);
  EXPECT_EQ(v.top, 0);
  EXPECT_TRUE(view_find_record(&v, 50, 20));
  EXPECT_EQ(view_current(v), 50);
  EXPECT_FALSE(view_find_record(&v, 2, 20));
  v.levels[0].rows.resize(10);
  view_keep(&v, 20);
  EXPECT_EQ(v.cursor, 9);
  EXPECT_EQ(v.top, 0);
}

}  // namespace

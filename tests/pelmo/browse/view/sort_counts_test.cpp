// Sorts and counts as views: the order of a sort on any field (numbers by
// value, ASCII letters without case, empty values last both ways, equal
// values in record order) made eight key bytes at a time but the same as a
// sort of whole keys; the counts of a column's values, and a filter to one
// of them.  The file is never reordered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "pelmo/browse/browse_fixture.h"
#include "pelmo/browse/view/sort_order.h"
#include "support/lcg.h"

namespace {

std::vector<int32_t> rows(const Browser& b) { return view_rows(b.st.view); }

TEST(SortOrder, KeysOrderAsAPersonReadsThem) {
  // Each value sorts before the next.
  const std::vector<std::string> in_order = {
      " 1",       "2",   "9", "10", "010x", "99", "100", "a", "A2", "a10", "ab", "AB9.TXT", "ab10.txt", "b",
      "\x81\xAA",  // ↑
      "表",       "表a",
  };
  for (size_t i = 0; i + 1 < in_order.size(); ++i)
    EXPECT_LT(sort_key(in_order[i]), sort_key(in_order[i + 1]))
        << "[" << in_order[i] << "] before [" << in_order[i + 1] << "]";
  EXPECT_EQ(sort_key("  Abc  "), sort_key("abc")) << "blanks around and the case of letters do not count";
  EXPECT_EQ(sort_key("007"), sort_key("7"));
}

TEST(SortOrder, TheViewSortsUpAndDownWithEmptyValuesLast) {
  Browser b;
  EXPECT_EQ(rows(b), (std::vector<int32_t>{3, 4, 5, 6, 8, 9, 10, 11}));
  const std::string before = read_file_bytes(b.dbf);
  b.keys({BK_RIGHT, '['});  // FILESIZE, up
  EXPECT_EQ(rows(b), (std::vector<int32_t>{10, 5, 6, 4, 9, 8, 3, 11}));
  b.key(']');
  EXPECT_EQ(rows(b), (std::vector<int32_t>{3, 8, 9, 4, 6, 5, 10, 11}));
  b.keys({BK_LEFT, '['});  // FILENAME: AB9 before ab10, ASCII before Shift-JIS
  EXPECT_EQ(rows(b), (std::vector<int32_t>{9, 8, 11, 3, 5, 6, 4, 10}));
  b.key('0');
  EXPECT_EQ(rows(b), (std::vector<int32_t>{3, 4, 5, 6, 8, 9, 10, 11}));
  EXPECT_EQ(read_file_bytes(b.dbf), before) << "a sort is a view only";
}

// Values that share long beginnings: the eight-byte windows tie for many
// records and are read again; the order is that of whole keys.
TEST(SortOrder, TiesOfTheFirstEightBytesAreSortedByTheRest) {
  SampleDb db;
  Lcg lcg{7};
  const char* prefixes[] = {"東京都千代田区", "東京都千代田", "ABCDEFGHIJ", "ABCDEFGH", "12345678", ""};
  for (int i = 0; i < 3000; ++i) {
    SampleRecord r;
    r.fields[0] = "F" + std::to_string(i);
    std::string v = prefixes[lcg.next() % 6];
    const int tail = static_cast<int>(lcg.next() % 4);
    for (int k = 0; k < tail; ++k) v += static_cast<char>('0' + lcg.next() % 10);
    if (lcg.next() % 3 == 0) v += "丸の内";
    v.resize(std::min<size_t>(v.size(), 30));
    r.fields[6] = v;
    r.blank_sourcelist = true;
    db.records.push_back(r);
  }
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  ASSERT_EQ(sample_build(path.c_str(), db), 0);
  for (bool down : {false, true}) {
    BrowseState st;
    std::string why;
    ASSERT_EQ(browse_open(&st, path.c_str(), false, false, &why), 0) << why;
    browse_resize(&st, 80, 24);
    while (browse_work(&st, 1 << 20)) {
    }
    for (int k = 0; k < 6; ++k) browse_handle_key(&st, BK_RIGHT);  // FIELD_C
    ASSERT_EQ(st.columns.current, 6);
    browse_handle_key(&st, down ? ']' : '[');
    while (browse_work(&st, 100)) {
    }
    std::vector<int32_t> want;
    for (int32_t r = 3; r < 3003; ++r) want.push_back(r);
    auto key = [&](int32_t rec) { return sort_key(db.records[static_cast<size_t>(rec - 3)].fields[6]); };
    std::stable_sort(want.begin(), want.end(), [&](int32_t a, int32_t b) {
      const std::string ka = key(a), kb = key(b);
      if (ka.empty() != kb.empty()) return kb.empty();
      return down ? ka > kb : ka < kb;
    });
    EXPECT_EQ(view_rows(st.view), want) << (down ? "down" : "up");
  }
}

TEST(Counts, EachValueWithItsRecordsAndEnterFiltersToThem) {
  Browser b;
  for (int k = 0; k < 4; ++k) b.key(BK_RIGHT);  // 分類
  b.key('F');
  ASSERT_EQ(b.st.screen, ON_COUNTS);
  std::vector<std::pair<std::string, int64_t>> seen;
  for (const CountEntry& e : b.st.counts.entries) seen.emplace_back(std::string(counts_value(b.st.counts, e)), e.count);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int64_t>>{{"音楽", 3}, {"", 2}, {"文書", 2}, {"画像", 1}}))
      << "the marked record 7 is not shown, so it is not counted";
  b.keys({BK_DOWN, BK_DOWN, 13});
  EXPECT_EQ(b.st.screen, ON_GRID);
  EXPECT_EQ(rows(b), (std::vector<int32_t>{5, 8}));
  b.key(27);
  EXPECT_EQ(rows(b).size(), 8u) << "Esc takes the filter off";
}

TEST(Counts, ManyDifferentValuesAreCountedOnceEach) {
  CountTable t;
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 100000; ++i) counts_add(&t, "value " + std::to_string(i % (round + 1 == 3 ? 50000 : 100000)));
  counts_finish(&t);
  ASSERT_EQ(t.entries.size(), 100000u);
  EXPECT_EQ(t.entries.front().count, 4) << "the values below 50000 come twice more in the last round";
  EXPECT_EQ(t.entries.back().count, 2);
  int64_t total = 0;
  for (const CountEntry& e : t.entries) total += e.count;
  EXPECT_EQ(total, 300000);
}

}  // namespace

namespace {

// A filter takes the view's sort with it, and the view below gets the
// sort the filter had when the filter is taken off: by a field, or record
// order.
TEST(SortOrder, TakingAFilterOffKeepsTheSortOfTheView) {
  Browser b;
  b.keys({BK_RIGHT, '['});  // FILESIZE up
  b.key('f');
  b.type(u8s(u8"音楽"));
  b.key(13);
  EXPECT_EQ(rows(b), (std::vector<int32_t>{10, 4, 3})) << "the filter's rows in the view's order";
  b.key(']');
  EXPECT_EQ(rows(b), (std::vector<int32_t>{3, 4, 10}));
  b.key(27);
  EXPECT_EQ(rows(b), (std::vector<int32_t>{3, 8, 9, 4, 6, 5, 10, 11})) << "FILESIZE down, as the filter was";
  b.key('f');
  b.type(u8s(u8"音楽"));
  b.key(13);
  b.key('0');
  EXPECT_EQ(rows(b), (std::vector<int32_t>{3, 4, 10}));
  b.key(27);
  EXPECT_EQ(rows(b), (std::vector<int32_t>{3, 4, 5, 6, 8, 9, 10, 11})) << "record order, as the filter was";
  EXPECT_EQ(b.st.view.levels.back().sort.field, -1);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/screen.h"

namespace {

// Every cell different: the cell index in the character word, a mix of it in
// the attribute.
void fill_pattern() {
  for (int i = 0; i < SCR_CELLS; ++i) {
    scr_model().chars[i] = static_cast<uint16_t>(0x3000 + i);
    scr_model().attrs[i] = static_cast<uint8_t>(i * 7 + 1);
  }
}

TermScreen copy_of_screen() { return scr_model(); }

bool same_screen(const TermScreen& a, const TermScreen& b) {
  return std::memcmp(a.chars, b.chars, sizeof a.chars) == 0 && std::memcmp(a.attrs, b.attrs, sizeof a.attrs) == 0;
}

TEST(ScrRestore, SlotNeverSavedHoldsNoRecord) {
  // No test in this program saves into slot 9.
  fill_pattern();
  TermScreen before = copy_of_screen();
  EXPECT_EQ(scr_restore(0, 0, 9), 5);
  EXPECT_TRUE(same_screen(before, scr_model()));
}

TEST(ScrSave, FullScreenRoundTrip) {
  fill_pattern();
  TermScreen saved = copy_of_screen();
  ASSERT_EQ(scr_save(0, 0, 80, 25, 16), 0);
  scr_clear();
  EXPECT_EQ(scr_restore(0, 0, 16), 0);
  EXPECT_TRUE(same_screen(saved, scr_model()));
}

TEST(ScrSave, RecordLayout) {
  fill_pattern();
  ASSERT_EQ(scr_save(78, 1, 3, 2, 4), 0);  // each row's run goes on into the next row
  const unsigned char* p = scr_slot_bytes(4);
  const unsigned char head[] = {3, 0, 2, 0, 0xFA, 0xFF};
  EXPECT_EQ(std::memcmp(p, head, sizeof head), 0);
  const int first_cells[] = {158, 159, 160, 238, 239, 240};
  for (int r = 0; r < 2; ++r) {
    const unsigned char* row = p + 6 + r * 9;
    for (int i = 0; i < 3; ++i) {
      int cell = first_cells[r * 3 + i];
      EXPECT_EQ(row[i * 2] | (row[i * 2 + 1] << 8), scr_model().chars[cell]) << "cell " << cell;
      EXPECT_EQ(row[6 + i], scr_model().attrs[cell]) << "cell " << cell;
    }
  }
  EXPECT_EQ(scr_slot_bytes(0), nullptr);
  EXPECT_EQ(scr_slot_bytes(17), nullptr);
}

TEST(ScrRestore, ElsewhereAndTwice) {
  fill_pattern();
  ASSERT_EQ(scr_save(10, 2, 4, 3, 5), 0);
  std::vector<uint16_t> words;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) words.push_back(scr_model().chars[(2 + r) * 80 + 10 + c]);
  scr_clear();
  EXPECT_EQ(scr_restore(40, 10, 5), 0);
  EXPECT_EQ(scr_restore(0, 0, 5), 0);  // a restore leaves the slot as saved
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(scr_model().chars[(10 + r) * 80 + 40 + c], words[r * 4 + c]);
      EXPECT_EQ(scr_model().chars[r * 80 + c], words[r * 4 + c]);
    }
  }
  EXPECT_EQ(scr_model().chars[10 * 80 + 44], 0x20);
  EXPECT_EQ(scr_model().chars[13 * 80 + 40], 0x20);
}

TEST(ScrRestore, RunsIntoTheEndOfTheScreen) {
  fill_pattern();
  ASSERT_EQ(scr_save(0, 0, 6, 10, 6), 0);
  scr_clear();
  EXPECT_EQ(scr_restore(3, 20, 6), 2);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(scr_model().chars[(20 + r) * 80 + 3 + c], 0x3000 + r * 80 + c);
  EXPECT_EQ(scr_model().chars[19 * 80 + 3], 0x20);

  // A last row on screen row 24 reports 2 unless it starts in column 0.
  fill_pattern();
  ASSERT_EQ(scr_save(0, 0, 80, 1, 7), 0);
  EXPECT_EQ(scr_restore(0, 24, 7), 0);
  EXPECT_EQ(scr_restore(1, 24, 7), 2);
  EXPECT_EQ(scr_model().chars[1999], 0x3000 + 78);  // the cells past the end are left out
}

TEST(ScrRestore, DamagedRecordIsRejected) {
  fill_pattern();
  ASSERT_EQ(scr_save(0, 0, 10, 2, 3), 0);
  TermScreen before = copy_of_screen();
  scr_slot_bytes(3)[4] ^= 0x01;
  EXPECT_EQ(scr_restore(0, 5, 3), 5);
  // A check word that fits but a width out of range.
  unsigned char* p = scr_slot_bytes(3);
  const unsigned char zero_width[] = {0, 0, 2, 0, 0xFD, 0xFF};
  std::memcpy(p, zero_width, sizeof zero_width);
  EXPECT_EQ(scr_restore(0, 5, 3), 5);
  const unsigned char too_high[] = {1, 0, 26, 0, 0xE4, 0xFF};
  std::memcpy(p, too_high, sizeof too_high);
  EXPECT_EQ(scr_restore(0, 5, 3), 5);
  EXPECT_TRUE(same_screen(before, scr_model()));
}

struct SaveArgs {
  int col, row, width, height, slot;
};

TEST(ScrSave, ArgumentsOutOfRange) {
  const SaveArgs cases[] = {{80, 0, 1, 1, 8}, {-1, 0, 1, 1, 8}, {0, 25, 1, 1, 8}, {0, 0, 0, 1, 8},
                            {0, 0, 81, 1, 8}, {0, 0, 1, 0, 8},  {0, 0, 1, 26, 8}, {0, 0, 1, 1, 0},
                            {0, 0, 1, 1, 17}, {0, -1, 1, 1, 8}, {0, 0, -1, 1, 8}};
  fill_pattern();
  ASSERT_EQ(scr_save(1, 1, 2, 2, 8), 0);
  std::vector<unsigned char> slot8(scr_slot_bytes(8), scr_slot_bytes(8) + SCR_SLOT_BYTES);
  for (const SaveArgs& a : cases)
    EXPECT_EQ(scr_save(a.col, a.row, a.width, a.height, a.slot), 1)
        << a.col << "," << a.row << " " << a.width << "x" << a.height << " slot " << a.slot;
  EXPECT_EQ(std::memcmp(slot8.data(), scr_slot_bytes(8), SCR_SLOT_BYTES), 0);
  const SaveArgs restores[] = {{80, 0, 0, 0, 8}, {0, 25, 0, 0, 8}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 17}, {-1, 0, 0, 0, 8}};
  for (const SaveArgs& a : restores)
    EXPECT_EQ(scr_restore(a.col, a.row, a.slot), 1) << a.col << "," << a.row << " slot " << a.slot;
}

}  // namespace

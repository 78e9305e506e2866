// Cutting all ten fields of a record image at once: the same bytes as the ten
// cuts of layout_cut_field; and trimming a field's trailing spaces.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "db/layout.h"
#include "support/lcg.h"
#include "support/show_bytes.h"

namespace {

TEST(LayoutCutRecord, EveryImageGivesTheTenFieldCuts) {
  const unsigned char alphabet[] = {' ',  ' ',  'A',  '0',  0x81, 0x82, 0x9F, 0xE0,
                                    0xFC, 0x40, 0x7F, 0xA5, 0xDF, 0xFD, 0x80};
  Lcg rng{977};
  for (int round = 0; round < 20000; ++round) {
    // Exactly 193 bytes, so that a read past the image fails under ASan.
    std::unique_ptr<char[]> image(new char[LAYOUT_IMAGE_LENGTH]);
    const int zero_chance = round % 4 == 0 ? 60 : 100000;
    for (int i = 0; i < LAYOUT_IMAGE_LENGTH; ++i) {
      unsigned char b = alphabet[rng.next() % sizeof alphabet];
      if (rng.next() % zero_chance == 0) b = 0;
      image[i] = static_cast<char>(b);
    }
    char whole[LAYOUT_IMAGE_LENGTH];
    layout_cut_record(image.get(), whole);
    for (int field = 0; field < LAYOUT_FIELD_COUNT; ++field) {
      char one[LAYOUT_WIDEST_FIELD + 1];
      layout_cut_field(image.get(), field, one);
      ASSERT_EQ(std::string(whole + LAYOUT_FIELD_AT[field].offset, static_cast<size_t>(LAYOUT_FIELD_AT[field].width)),
                std::string(one))
          << "field " << field << ", image " << show(std::string(image.get(), LAYOUT_IMAGE_LENGTH));
    }
  }
}

TEST(LayoutTrimmedWidth, OnlyTrailingSpacesGo) {
  const struct {
    std::string field;
    int width;
  } cases[] = {
      {"", 0},
      {"      ", 0},
      {"ABC   ", 3},
      {"  ABC", 5},
      {"A                             ", 1},  // 30 bytes, the word-wise path
      {std::string(29, 'x') + " ", 29},
      {"x\x81\x40", 3},  // an ideographic space stays
      {"x\t ", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layout_trimmed_width(c.field.data(), static_cast<int>(c.field.size())), c.width) << show(c.field);
  }
  // The last byte kept at every place of every width, as a byte that only
  // one bit or the top bit tells from a space, or a zero byte.
  for (char last : {'!', '\xA0', '\0', 'x'}) {
    for (int width = 1; width <= 40; ++width) {
      for (int at = 0; at < width; ++at) {
        std::string field(static_cast<size_t>(width), ' ');
        field[static_cast<size_t>(at)] = last;
        if (at > 0) field[0] = 'a';
        ASSERT_EQ(layout_trimmed_width(field.data(), width), at + 1) << show(field);
      }
    }
  }
}

}  // namespace

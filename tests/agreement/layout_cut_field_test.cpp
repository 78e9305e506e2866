// Cutting one field out of a record image: the same bytes as the screen
// layer's sj_mid at the field's offset and width, over hand-picked images and
// many made-up ones full of lead bytes, cut characters and zero bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/sjis.h"
#include "db/layout.h"
#include "support/lcg.h"
#include "support/show_bytes.h"

namespace {

// The field as sj_mid cuts it from the image (a 193-byte image and a zero).
std::string by_sj_mid(const char image[LAYOUT_RECORD_LENGTH], int field) {
  return sj_mid(image, LAYOUT_FIELD_AT[field].offset, LAYOUT_FIELD_AT[field].width);
}

// The field as layout_cut_field gives it, checked for its terminator and for
// writing nothing past it.
std::string by_layout(const char image[LAYOUT_RECORD_LENGTH], int field) {
  char out[LAYOUT_WIDEST_FIELD + 2];
  std::memset(out, '#', sizeof out);
  layout_cut_field(image, field, out);
  const int width = LAYOUT_FIELD_AT[field].width;
  EXPECT_EQ(out[width], '\0') << "field " << field;
  EXPECT_EQ(out[width + 1], '#') << "field " << field;
  return std::string(out, static_cast<size_t>(width));
}

// An image of spaces with text put at an offset (the text's bytes as given,
// zero bytes included).
struct Image {
  char bytes[LAYOUT_RECORD_LENGTH];
  Image(int at, const std::string& text) {
    std::memset(bytes, ' ', LAYOUT_IMAGE_LENGTH);
    bytes[LAYOUT_IMAGE_LENGTH] = '\0';
    std::memcpy(bytes + at, text.data(), text.size());
  }
};

TEST(LayoutCutField, CutCharactersAndZeroBytesAtTheBoundaries) {
  struct Case {
    const char* what;
    int at;            // where text goes in an image of spaces
    std::string text;  // its bytes
    int field;
    std::string expected;
  } cases[] = {
      {"plain", 0, "ABC.TXT", 0, "ABC.TXT     "},
      {"a character cut at the end", 11, "\x82\xA0", 0, std::string(11, ' ') + " "},
      {"the same character at the start of the next field", 11, "\x82\xA0", 1, "     "},
      {"a character that ends the field", 10, "\x82\xA0", 0, std::string(10, ' ') + "\x82\xA0"},
      {"a lead-range second half is no lead", 9, "\x82\x82\x82", 0, std::string(9, ' ') + "\x82\x82 "},
      {"a lead-range second half just before the field", 15, "\x82\x82X", 2, "X       "},
      {"two pairs of lead-range bytes end the field whole", 29, "\x82\x82\x82\x82", 3, "    \x82\x82\x82\x82"},
      {"a pair split over FIELD_A and FIELD_B", 62, "\x88\x9F", 5, " " + std::string(29, ' ')},
      {"the last field starts with a second half", 182,
       "\x82\xA0"
       "123",
       9, " 123      "},
      {"a zero byte before the field", 3, std::string(1, '\0'), 4, std::string(30, ' ')},
      {"a zero byte inside the field", 12, std::string("12") + '\0' + "45", 1, "12   "},
      {"a lead byte before a zero byte", 33, std::string("AB\x82") + '\0', 4, "AB" + std::string(28, ' ')},
      {"half-width katakana are single bytes", 0, "\xCD\xD9\xCC\xDF", 0, "\xCD\xD9\xCC\xDF" + std::string(8, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image(c.at, c.text);
    EXPECT_EQ(by_layout(image.bytes, c.field), c.expected) << show(std::string(image.bytes, LAYOUT_IMAGE_LENGTH));
    EXPECT_EQ(by_layout(image.bytes, c.field), by_sj_mid(image.bytes, c.field));
  }
}

TEST(LayoutCutField, EveryFieldOfManyImagesIsWhatSjMidCuts) {
  // Bytes weighted towards lead bytes and the values that make cuts.
  const unsigned char alphabet[] = {' ',  ' ',  'A',  '0',  0x81, 0x82, 0x9F, 0xE0,
                                    0xFC, 0x40, 0x7F, 0xA5, 0xDF, 0xFD, 0x80};
  Lcg rng{4242};
  for (int round = 0; round < 20000; ++round) {
    char image[LAYOUT_RECORD_LENGTH];
    int zero_chance = round % 4 == 0 ? 60 : 100000;  // some images with zero bytes
    for (int i = 0; i < LAYOUT_IMAGE_LENGTH; ++i) {
      unsigned char b = alphabet[rng.next() % sizeof alphabet];
      if (rng.next() % zero_chance == 0) b = 0;
      image[i] = static_cast<char>(b);
    }
    image[LAYOUT_IMAGE_LENGTH] = '\0';
    for (int field = 0; field < LAYOUT_FIELD_COUNT; ++field) {
      ASSERT_EQ(by_layout(image, field), by_sj_mid(image, field))
          << "field " << field << ", image " << show(std::string(image, LAYOUT_IMAGE_LENGTH));
    }
  }
}

TEST(LayoutCutField, ReadsNoByteAfterTheImage) {
  // The image in a buffer of exactly 193 bytes with no terminator after it:
  // under the address sanitizer a read past it fails the test.
  const unsigned char lead = 0x82;
  std::string bytes(LAYOUT_IMAGE_LENGTH, static_cast<char>(lead));
  char* image = new char[LAYOUT_IMAGE_LENGTH];
  std::memcpy(image, bytes.data(), bytes.size());
  char out[LAYOUT_WIDEST_FIELD + 1];
  layout_cut_field(image, LAYOUT_SOURCELIST_FIELD, out);
  // 183 lead-range bytes pair up before the field, so it starts with a second
  // half; its last byte is then the lead of a pair cut by the image's end.
  EXPECT_EQ(std::string(out), " " + std::string(8, static_cast<char>(lead)) + " ");
  delete[] image;
}

}  // namespace

// The Pelmora layout: exact bytes of the fixed texts, record images and where
// each field stands in them, block numbers, and a table created from the
// field list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "support/temp_dir.h"

namespace {

std::string spaces(size_t n) { return std::string(n, ' '); }

// The fields as every stored table has them: name, type, width, and offset in
// the record image (the stored record has its flag byte before them).
const struct StoredField {
  const char* name;
  char type;
  int width;
  int offset;
} STORED_FIELDS[LAYOUT_FIELD_COUNT] = {
    {"FILENAME", 'C', 12, 0},  {"FILESIZE", 'C', 5, 12},     {"FILEDATE", 'C', 8, 17}, {"FILETIME", 'C', 8, 25},
    {"FIELD_A", 'C', 30, 33},  {"FIELD_B", 'C', 30, 63},     {"FIELD_C", 'C', 30, 93}, {"FIELD_D", 'C', 30, 123},
    {"FIELD_E", 'C', 30, 153}, {"SOURCELIST", 'M', 10, 183},
};

std::string image_of(const char* const values[LAYOUT_FIELD_COUNT]) {
  char image[LAYOUT_RECORD_LENGTH];
  std::memset(image, '#', sizeof image);
  layout_format_record(image, values);
  EXPECT_EQ(image[LAYOUT_IMAGE_LENGTH], '\0');
  return std::string(image, std::strlen(image));
}

TEST(LayoutTexts, FixedWidthTextsHaveTheirExactBytes) {
  const char* letters[5] = {"\x82\x60", "\x82\x61", "\x82\x62", "\x82\x63", "\x82\x64"};
  for (int i = 0; i < 5; ++i) {
    std::string expected = spaces(11) + "\x81\x69" + letters[i] + "\x81\x6A" + spaces(13);
    ASSERT_EQ(expected.size(), 30u);
    EXPECT_EQ(std::string(LAYOUT_CAPTIONS[i]), expected) << "caption " << i;
  }
  EXPECT_EQ(std::string(LAYOUT_HELP_NAME), "\xCD\xD9\xCC\xDF\xD2\xAF\xBE\xB0\xBC\xDE  ");
  EXPECT_EQ(std::string(LAYOUT_HELP_NOTICE),
            " \x82\xB1\x82\xCC\x83\x8C\x83\x52\x81\x5B\x83\x68\x82\xCD\x8D\xED\x8F\x9C\x82\xC5\x82\xAB\x82\xDC\x82\xB9"
            "\x82\xF1 ");
  EXPECT_EQ(std::strlen(LAYOUT_HELP_NOTICE), 30u);
  EXPECT_STREQ(LAYOUT_RECORD_FORMAT, "%12s%5s%8s%8s%30s%30s%30s%30s%30s%10s");
  EXPECT_STREQ(LAYOUT_BLOCK_FORMAT, "%10ld");
}

// A record image with every field filled to its width with a letter of its
// own: each letter stands exactly at its field's offset in the stored layout,
// and cutting the field gives it back.
TEST(LayoutRecord, EachFieldStandsAtItsOffsetWithItsWidth) {
  std::string filled[LAYOUT_FIELD_COUNT];
  const char* values[LAYOUT_FIELD_COUNT];
  for (int i = 0; i < LAYOUT_FIELD_COUNT; ++i) {
    filled[i] = std::string(static_cast<size_t>(STORED_FIELDS[i].width), static_cast<char>('A' + i));
    values[i] = filled[i].c_str();
  }
  const std::string image = image_of(values);
  ASSERT_EQ(image.size(), 193u);
  for (int i = 0; i < LAYOUT_FIELD_COUNT; ++i) {
    SCOPED_TRACE(STORED_FIELDS[i].name);
    EXPECT_EQ(image.substr(static_cast<size_t>(STORED_FIELDS[i].offset), filled[i].size()), filled[i]);
    char cut[LAYOUT_WIDEST_FIELD + 1];
    layout_cut_field(image.c_str(), i, cut);
    EXPECT_EQ(std::string(cut), filled[i]);
  }
}

TEST(LayoutRecord, TheNewCaptionRecord) {
  const char* values[LAYOUT_FIELD_COUNT] = {"",
                                            "",
                                            "",
                                            "",
                                            LAYOUT_CAPTIONS[0],
                                            LAYOUT_CAPTIONS[1],
                                            LAYOUT_CAPTIONS[2],
                                            LAYOUT_CAPTIONS[3],
                                            LAYOUT_CAPTIONS[4],
                                            ""};
  std::string expected = spaces(33);
  for (const char* caption : LAYOUT_CAPTIONS) expected += caption;
  expected += spaces(10);
  EXPECT_EQ(image_of(values), expected);
}

TEST(LayoutRecord, TheNewHelpRecord) {
  char block[11];
  layout_format_block(block, 1);
  const char* values[LAYOUT_FIELD_COUNT] = {LAYOUT_HELP_NAME, "", "", "", LAYOUT_HELP_NOTICE, "", "", "", "", block};
  std::string expected = std::string(LAYOUT_HELP_NAME) + spaces(21) + LAYOUT_HELP_NOTICE + spaces(120) + "         1";
  EXPECT_EQ(image_of(values), expected);
}

TEST(LayoutRecord, ValuesAreRightAlignedAndCutToTheirFields) {
  struct Case {
    const char* filename;
    std::string expected_filename;  // the first 12 bytes of the image
  } cases[] = {
      {"AB", spaces(10) + "AB"},
      {"", spaces(12)},
      {nullptr, spaces(12)},
      {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"},
      {"ABCDEFGHIJK\x82\xA0", " ABCDEFGHIJK"},  // the cut would split the last character
      {"ABCDEFGHIJ\x82\xA0Z", "ABCDEFGHIJ\x82\xA0"},
  };
  for (const Case& c : cases) {
    const char* values[LAYOUT_FIELD_COUNT] = {c.filename, "12345", "", "", "", "", "", "", "", "         7"};
    std::string image = image_of(values);
    ASSERT_EQ(image.size(), 193u) << "filename " << (c.filename ? c.filename : "(null)");
    EXPECT_EQ(image.substr(0, 12), c.expected_filename) << "filename " << (c.filename ? c.filename : "(null)");
    EXPECT_EQ(image.substr(12, 5), "12345") << "the next field stays at its offset";
    EXPECT_EQ(image.substr(183), "         7");
  }
}

TEST(LayoutBlock, WrittenRightAlignedInTenCharacters) {
  struct Case {
    int32_t block;
    const char* expected;
  } cases[] = {
      {12345, "     12345"}, {1, "         1"}, {0, "         0"}, {2147483647, "2147483647"}, {-3, "        -3"}};
  for (const Case& c : cases) {
    char text[11];
    layout_format_block(text, c.block);
    EXPECT_STREQ(text, c.expected) << "block " << c.block;
    EXPECT_EQ(dbt_field_block(text), c.block) << "block " << c.block;
  }
}

// The table made from the field list: its header and each field descriptor
// as the file holds them, and the list itself left as it was.
TEST(LayoutTable, CreatedFromTheFieldListAndTheListIsUnchanged) {
  TempDir dir;
  std::string path = dir.file("NEW.DBF");
  ASSERT_EQ(db_create(path.c_str(), LAYOUT_FIELD_COUNT, LAYOUT_FIELDS), DB_OK);
  std::string b = read_file_bytes(path);
  ASSERT_EQ(b.size(), 354u);
  EXPECT_EQ(static_cast<unsigned char>(b[0]), 131);
  EXPECT_EQ(static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8, 353);
  EXPECT_EQ(static_cast<unsigned char>(b[10]) | static_cast<unsigned char>(b[11]) << 8, 194);
  EXPECT_EQ(b.substr(352), "\x0D\x1A");
  for (int i = 0; i < LAYOUT_FIELD_COUNT; ++i) {
    SCOPED_TRACE(STORED_FIELDS[i].name);
    // NUL-padded to its 11 bytes, as a descriptor stores it.
    std::string padded = STORED_FIELDS[i].name;
    padded.resize(sizeof LAYOUT_FIELDS[i].name, '\0');
    const std::string descriptor = b.substr(32 + 32 * static_cast<size_t>(i), 32);
    EXPECT_EQ(descriptor.substr(0, 11), padded);
    EXPECT_EQ(descriptor[11], STORED_FIELDS[i].type);
    EXPECT_EQ(static_cast<unsigned char>(descriptor[16]), STORED_FIELDS[i].width);
    EXPECT_EQ(descriptor[17], '\0') << "no decimals";
    EXPECT_EQ(std::string(LAYOUT_FIELDS[i].name, sizeof LAYOUT_FIELDS[i].name), padded);
    EXPECT_EQ(LAYOUT_FIELDS[i].type, STORED_FIELDS[i].type);
    EXPECT_EQ(LAYOUT_FIELDS[i].length, STORED_FIELDS[i].width);
    EXPECT_EQ(LAYOUT_FIELDS[i].decimals, 0);
  }
  DbTable table{};
  ASSERT_EQ(db_open(path.c_str(), &table), DB_OK);
  EXPECT_EQ(db_reclen(&table), LAYOUT_RECORD_LENGTH);
  EXPECT_EQ(table.header_length, LAYOUT_HEADER_LENGTH);
  EXPECT_EQ(db_close(&table), DB_OK);
}

}  // namespace

// The export line against its definition: the nine fields cut by sj_mid and,
// in the separated layouts, trimmed by sj_rtrim, over many records full of
// lead bytes, cut characters and zero bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "console/sjis.h"
#include "convert/export_line.h"
#include "support/lcg.h"
#include "support/show_bytes.h"

namespace {

std::string line_by_definition(const char* record, int mode) {
  const int fields[CVT_FIELD_COUNT][2] = {{0, 12},  {12, 5},  {17, 8},   {25, 8},  {33, 30},
                                          {63, 30}, {93, 30}, {123, 30}, {153, 30}};
  std::string line;
  for (int i = 0; i < CVT_FIELD_COUNT; ++i) {
    if (i > 0 && mode == CVT_MODE_BLANK) line += ' ';
    if (i > 0 && mode == CVT_MODE_DELIMITED) line += ',';
    std::string cut = sj_mid(record, fields[i][0], fields[i][1]);
    line += mode == CVT_MODE_SDF ? cut : std::string(sj_rtrim(cut.c_str()));
  }
  return line;
}

TEST(CvtLineModel, EveryLayoutMatchesTheFieldOperations) {
  // Bytes weighted towards what makes cuts interesting.
  const unsigned char alphabet[] = {' ',  ' ',  ' ',  'A',  'z',  '0',  ',',  0x81, 0x82, 0x9F,
                                    0xE0, 0xFC, 0x40, 0x7F, 0xA5, 0xDF, 0xFD, 0x80, 0x88, 0x00};
  Lcg rng{12345};
  for (int round = 0; round < 20000; ++round) {
    char record[194] = {};
    int zero_chance = round % 4 == 0 ? 40 : 1000;  // some records with zero bytes
    for (int i = 0; i < 193; ++i) {
      unsigned char b = alphabet[rng.next() % (sizeof alphabet - 1)];
      if (rng.next() % zero_chance == 0) b = 0;
      record[i] = static_cast<char>(b);
    }
    for (int mode : {CVT_MODE_SDF, CVT_MODE_BLANK, CVT_MODE_DELIMITED}) {
      char line[CVT_LINE_MAX + 1];
      int len = cvt_format_line(record, mode, line);
      std::string want = line_by_definition(record, mode);
      ASSERT_EQ(std::string(line, static_cast<size_t>(len > 0 ? len : 0)), want)
          << "mode " << mode << ", record " << show(std::string(record, 193));
      ASSERT_EQ(std::strlen(line), want.size());
    }
  }
}

TEST(CvtLineModel, ShortRecordTexts) {
  const char* const records[] = {
      "", "A", "\x82", "ABCDEFGHIJK\x82", "ABCDEFGHIJKL\x82\xA0", "ABCDEFGHIJKLM\x82\xA0\x82\xA0\x82"};
  for (const char* record : records) {
    for (int mode : {CVT_MODE_SDF, CVT_MODE_BLANK, CVT_MODE_DELIMITED}) {
      char line[CVT_LINE_MAX + 1];
      int len = cvt_format_line(record, mode, line);
      EXPECT_EQ(std::string(line, static_cast<size_t>(len)), line_by_definition(record, mode))
          << "mode " << mode << ", record " << show(record);
    }
  }
}

TEST(CvtLineModel, WholeRecordBufferMatchesTheFieldOperations) {
  // As above, through the whole-buffer formatter; cut characters at every
  // field boundary are frequent, and the bytes after a zero are arbitrary.
  const unsigned char alphabet[] = {' ', ' ', ' ', 'A', '0', ',', 0x81, 0x82, 0x9F, 0xE0, 0xFC, 0x40, 0xA5, 0xFD, 0x0A};
  Lcg rng{777};
  for (int round = 0; round < 20000; ++round) {
    char record[CVT_RECORD_BUFFER];
    int zero_chance = round % 4 == 0 ? 60 : 100000;
    for (int i = 0; i < CVT_RECORD_BUFFER - 1; ++i) {
      unsigned char b = alphabet[rng.next() % sizeof alphabet];
      if (round % 3 == 0 && rng.next() % 3 == 0) b = ' ';  // long ASCII stretches
      if (rng.next() % zero_chance == 0) b = 0;
      record[i] = static_cast<char>(b);
    }
    record[CVT_RECORD_BUFFER - 1] = '\0';
    for (int mode : {CVT_MODE_SDF, CVT_MODE_BLANK, CVT_MODE_DELIMITED}) {
      char line[CVT_LINE_MAX + 1];
      int len = cvt_format_record(record, mode, line);
      std::string want = line_by_definition(record, mode);
      ASSERT_EQ(std::string(line, static_cast<size_t>(len > 0 ? len : 0)), want)
          << "mode " << mode << ", record " << show(std::string(record, 193));
      ASSERT_EQ(std::strlen(line), want.size());
    }
  }
}

TEST(CvtLineModel, ShortRecordTextsInAWholeBuffer) {
  const char* const records[] = {
      "", "A", "\x82", "ABCDEFGHIJK\x82", "ABCDEFGHIJKL\x82\xA0", "ABCDEFGHIJKLM\x82\xA0\x82\xA0\x82"};
  for (const char* record : records) {
    char buffer[CVT_RECORD_BUFFER];
    std::memset(buffer, '\x82', sizeof buffer);  // what follows the zero must not count
    std::memcpy(buffer, record, std::strlen(record) + 1);
    for (int mode : {CVT_MODE_SDF, CVT_MODE_BLANK, CVT_MODE_DELIMITED}) {
      char line[CVT_LINE_MAX + 1];
      int len = cvt_format_record(buffer, mode, line);
      EXPECT_EQ(std::string(line, static_cast<size_t>(len)), line_by_definition(record, mode))
          << "mode " << mode << ", record " << show(record);
    }
  }
  char line[CVT_LINE_MAX + 1];
  char buffer[CVT_RECORD_BUFFER] = {};
  EXPECT_EQ(cvt_format_record(buffer, CVT_MODE_NONE, line), -1);
}

}  // namespace

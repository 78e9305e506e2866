// The Pelmora database layout: field list, record image format, caption and
// help record texts.
//
// Record image (193 bytes, the record without its deletion flag):
//    0 FILENAME 12    17 FILEDATE 8    33 FIELD_A 30    93 FIELD_C 30   153 FIELD_E 30
//   12 FILESIZE  5    25 FILETIME 8    63 FIELD_B 30   123 FIELD_D 30   183 SOURCELIST 10
// In the stored record every offset is one higher (the flag comes first).
#include "db/layout.h"

#include <cstdio>
#include <cstring>

#include "host/sjis_lead.h"

FieldSpec LAYOUT_FIELDS[LAYOUT_FIELD_COUNT] = {
    {"FILENAME", 'C', 12, 0}, {"FILESIZE", 'C', 5, 0},  {"FILEDATE", 'C', 8, 0},    {"FILETIME", 'C', 8, 0},
    {"FIELD_A", 'C', 30, 0},  {"FIELD_B", 'C', 30, 0},  {"FIELD_C", 'C', 30, 0},    {"FIELD_D", 'C', 30, 0},
    {"FIELD_E", 'C', 30, 0},  {"SOURCELIST", 'M', 10, 0},
};

const LayoutField LAYOUT_FIELD_AT[LAYOUT_FIELD_COUNT] = {
    {0, 12}, {12, 5}, {17, 8}, {25, 8}, {33, 30}, {63, 30}, {93, 30}, {123, 30}, {153, 30}, {183, 10},
};

const char LAYOUT_RECORD_FORMAT[] = "%12s%5s%8s%8s%30s%30s%30s%30s%30s%10s";
const char LAYOUT_BLOCK_FORMAT[] = "%10ld";

const char* const LAYOUT_CAPTIONS[5] = {
    "           （Ａ）             ", "           （Ｂ）             ", "           （Ｃ）             ",
    "           （Ｄ）             ", "           （Ｅ）             ",
};

const char LAYOUT_HELP_NAME[] = "ﾍﾙﾌﾟﾒｯｾｰｼﾞ  ";
const char LAYOUT_HELP_NOTICE[] = " このレコードは削除できません ";

// The fuzz build keeps string literals in UTF-8 (its compiler has no
// Shift-JIS execution charset), so these byte counts hold only in Shift-JIS.
#ifndef PELMO_UTF8_LITERALS
static_assert(sizeof LAYOUT_HELP_NAME - 1 == 12, "the help name fills FILENAME");
static_assert(sizeof LAYOUT_HELP_NOTICE - 1 == 30, "the notice fills FIELD_A");
#endif
static_assert(sizeof LAYOUT_RECORD_FORMAT - 1 == 37, "ten conversions");

namespace {

// Copy value into out (width + 1 bytes), cut to at most width bytes.
// Why the character walk: a cut in the middle of a double-byte character
// would leave a lone lead byte that shows as garbage, so such a cut keeps one
// byte fewer.
void cut_to_width(char* out, const char* value, int width) {
  int n = 0;
  if (value) {
    while (n < width && value[n] != '\0') {
      unsigned char c = static_cast<unsigned char>(value[n]);
      int step = sjis_lead_byte(c) && value[n + 1] != '\0' ? 2 : 1;
      if (n + step > width) break;
      n += step;
    }
    std::memcpy(out, value, static_cast<size_t>(n));
  }
  out[n] = '\0';
}

}  // namespace

// Each value is right-aligned in its field and padded with spaces on the left;
// a null or empty value gives a field of spaces.  A value longer than its
// field is cut to the field width first (no caller passes one), so the image
// is always exactly 193 bytes and the fields stay at their offsets.
void layout_format_record(char image[LAYOUT_RECORD_LENGTH], const char* const values[LAYOUT_FIELD_COUNT]) {
  char cut[LAYOUT_FIELD_COUNT][31];
  for (int i = 0; i < LAYOUT_FIELD_COUNT; ++i) cut_to_width(cut[i], values ? values[i] : nullptr, LAYOUT_FIELD_AT[i].width);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-truncation"
  std::snprintf(image, LAYOUT_RECORD_LENGTH, LAYOUT_RECORD_FORMAT, cut[0], cut[1], cut[2], cut[3], cut[4], cut[5], cut[6],
                cut[7], cut[8], cut[9]);
#pragma GCC diagnostic pop
}

// Right-aligned in 10 characters.  A number that needs 11 (below -999999999,
// never a real block) keeps its first 10.
void layout_format_block(char text[11], int32_t block) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-truncation"
  std::snprintf(text, 11, LAYOUT_BLOCK_FORMAT, static_cast<long>(block));
#pragma GCC diagnostic pop
}

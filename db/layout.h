// The Pelmora database layout: ten fields, 194-byte records, the caption
// record (1), the help record (2) and the file records (3 on).
#pragma once
#include <cstdint>

#include "db/table.h"

constexpr int LAYOUT_FIELD_COUNT = 10;
constexpr int LAYOUT_RECORD_LENGTH = 194;
constexpr int LAYOUT_IMAGE_LENGTH = LAYOUT_RECORD_LENGTH - 1;  // 193
// Offset of record 1 in a table created with LAYOUT_FIELDS.
constexpr int LAYOUT_HEADER_LENGTH = 32 + 32 * LAYOUT_FIELD_COUNT + 1;  // 353
constexpr int32_t LAYOUT_CAPTION_RECORD = 1;
constexpr int32_t LAYOUT_HELP_RECORD = 2;
constexpr int32_t LAYOUT_FIRST_FILE_RECORD = 3;

extern FieldSpec LAYOUT_FIELDS[LAYOUT_FIELD_COUNT];
extern const char LAYOUT_RECORD_FORMAT[];  // "%12s%5s%8s%8s%30s%30s%30s%30s%30s%10s"
extern const char LAYOUT_BLOCK_FORMAT[];   // "%10ld"
extern const char* const LAYOUT_CAPTIONS[5];
extern const char LAYOUT_HELP_NAME[];
extern const char LAYOUT_HELP_NOTICE[];
extern const char LAYOUT_HELP_TEXT[];

// Offsets and widths of the ten fields in the record image.
struct LayoutField {
  int offset;
  int width;
};
extern const LayoutField LAYOUT_FIELD_AT[LAYOUT_FIELD_COUNT];

// Format a record image (193 bytes and a NUL, into image[194]) from ten values
// in field order, each right-aligned in its field's width (null or empty: all
// spaces).  A value longer than its field is cut to the field width, one byte
// shorter where the cut would split a double-byte character.
void layout_format_record(char image[LAYOUT_RECORD_LENGTH], const char* const values[LAYOUT_FIELD_COUNT]);
// Write a block number as the 10-character SOURCELIST text (into text[11]).
void layout_format_block(char text[11], int32_t block);

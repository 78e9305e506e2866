// The Pelmora database layout: ten fields, 194-byte records, the caption
// record (1), the help record (2) and the file records (3 on).
#pragma once
#include <array>
#include <cstdint>

#include "db/table.h"

constexpr int LAYOUT_FIELD_COUNT = 10;

// One field of the record image (the record without its deletion flag): its
// name, type letter and width as the table's descriptors give them, and its
// offset in the image (in the stored record every offset is one higher).
struct LayoutField {
  const char* name;
  char type;
  int width;
  int offset = 0;
};

// The fields back to back: each offset is the sum of the widths before it.
constexpr std::array<LayoutField, LAYOUT_FIELD_COUNT> layout_place(std::array<LayoutField, LAYOUT_FIELD_COUNT> fields) {
  int offset = 0;
  for (LayoutField& f : fields) {
    f.offset = offset;
    offset += f.width;
  }
  return fields;
}

// The one description of the record layout.  Everything else (the field list
// given to db_create, the image and record lengths, the converter's fields)
// is derived from it.
inline constexpr std::array<LayoutField, LAYOUT_FIELD_COUNT> LAYOUT_FIELD_AT = layout_place({{
    {"FILENAME", 'C', 12},
    {"FILESIZE", 'C', 5},
    {"FILEDATE", 'C', 8},
    {"FILETIME", 'C', 8},
    {"FIELD_A", 'C', 30},
    {"FIELD_B", 'C', 30},
    {"FIELD_C", 'C', 30},
    {"FIELD_D", 'C', 30},
    {"FIELD_E", 'C', 30},
    {"SOURCELIST", 'M', 10},  // the memo block number, right-aligned
}});

constexpr int LAYOUT_SOURCELIST_FIELD = LAYOUT_FIELD_COUNT - 1;
// FIELD_A to FIELD_E, the five free fields, one after the other; their values
// in record 1 are their captions.
constexpr int LAYOUT_FIRST_CAPTION_FIELD = 4;
constexpr int LAYOUT_CAPTION_COUNT = 5;
constexpr int LAYOUT_CAPTION_WIDTH = 30;
constexpr int LAYOUT_IMAGE_LENGTH = LAYOUT_FIELD_AT.back().offset + LAYOUT_FIELD_AT.back().width;  // 193
constexpr int LAYOUT_RECORD_LENGTH = LAYOUT_IMAGE_LENGTH + 1;                                      // 194, with the flag
// Offset of record 1 in a table created with LAYOUT_FIELDS.
constexpr int LAYOUT_HEADER_LENGTH = 32 + 32 * LAYOUT_FIELD_COUNT + 1;  // 353
constexpr int32_t LAYOUT_CAPTION_RECORD = 1;
constexpr int32_t LAYOUT_HELP_RECORD = 2;
constexpr int32_t LAYOUT_FIRST_FILE_RECORD = 3;

static_assert(LAYOUT_IMAGE_LENGTH == 193 && LAYOUT_RECORD_LENGTH == 194, "a Pelmora table has 194-byte records");
static_assert(LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].type == 'M' &&
                  LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].width == 10,
              "the last field is the memo field, whose width db_create fixes at 10");
static_assert(LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset == 183);
static_assert(
    [] {
      for (int i = 0; i < LAYOUT_CAPTION_COUNT; ++i) {
        const LayoutField& f = LAYOUT_FIELD_AT[LAYOUT_FIRST_CAPTION_FIELD + i];
        if (f.type != 'C' || f.width != LAYOUT_CAPTION_WIDTH || f.name[0] != 'F' || f.name[6] != 'A' + i) return false;
      }
      return LAYOUT_FIRST_CAPTION_FIELD + LAYOUT_CAPTION_COUNT == LAYOUT_SOURCELIST_FIELD;
    }(),
    "FIELD_A to FIELD_E are 30-byte text fields right before SOURCELIST");

// The widest field, for buffers that hold any one of them with its NUL.
constexpr int LAYOUT_WIDEST_FIELD = [] {
  int w = 0;
  for (const LayoutField& f : LAYOUT_FIELD_AT) w = f.width > w ? f.width : w;
  return w;
}();

// The field list given to db_create (each entry as LAYOUT_FIELD_AT says).
extern const FieldSpec LAYOUT_FIELDS[LAYOUT_FIELD_COUNT];
// The image's format: each value right-aligned in its field's width.
inline constexpr char LAYOUT_RECORD_FORMAT[] = "%12s%5s%8s%8s%30s%30s%30s%30s%30s%10s";
extern const char LAYOUT_BLOCK_FORMAT[];  // "%10ld"
extern const char* const LAYOUT_CAPTIONS[LAYOUT_CAPTION_COUNT];
extern const char LAYOUT_HELP_NAME[];
extern const char LAYOUT_HELP_NOTICE[];
extern const char LAYOUT_HELP_TEXT[];

// Format a record image (193 bytes and a NUL, into image[194]) from ten values
// in field order, each right-aligned in its field's width (null or empty: all
// spaces).  A value longer than its field is cut to the field width, one byte
// shorter where the cut would split a double-byte character.
void layout_format_record(char image[LAYOUT_RECORD_LENGTH], const char* const values[LAYOUT_FIELD_COUNT]);
// Write a block number as the 10-character SOURCELIST text (into text[11]).
void layout_format_block(char text[11], int32_t block);

// Copy field 0..9 of a 193-byte record image into out (the field's width + 1
// bytes), NUL-terminated and always the field's full width.  The image's text
// ends at its first zero byte: a field that starts past it is all spaces, and
// one that it cuts is filled with spaces.  A double-byte character cut by
// either boundary of the field becomes a space (its lead byte at the end, its
// second byte at the start), characters counted from the start of the image.
// Only the image's first 193 bytes are read.
void layout_cut_field(const char* image, int field, char* out);
// All ten fields of a 193-byte image cut at once, back to back in out (193
// bytes, no NUL): field i at its own offset, exactly as layout_cut_field
// gives it.
void layout_cut_record(const char* image, char out[LAYOUT_IMAGE_LENGTH]);
// The same for the first count fields of an image that holds no zero byte
// in them (out: the bytes up to the end of field count - 1).  Why: without
// a zero byte the cut is one copy and a space at each field boundary that
// cuts a character.
void layout_cut_plain_fields(const char* image, int count, char* out);
// The width of a field's bytes without their trailing spaces (20h only; an
// ideographic space stays), as the converter's separated layouts trim.
int layout_trimmed_width(const char* field, int width);

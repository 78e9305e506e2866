// The text line of one Pelmora record in each of the three export layouts.
#pragma once
#include "db/layout.h"

enum CvtMode {
  CVT_MODE_NONE = 0,
  CVT_MODE_SDF = 1,        // fixed width, fields at full width
  CVT_MODE_BLANK = 2,      // trimmed fields separated by a space
  CVT_MODE_DELIMITED = 3,  // trimmed fields separated by a comma
};

// The exported fields: every field of the layout but the last (SOURCELIST,
// the memo block number).
constexpr int CVT_FIELD_COUNT = LAYOUT_SOURCELIST_FIELD;                       // 9
constexpr int CVT_SDF_LINE = LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset;  // sum of the nine widths, 183
static_assert(LAYOUT_SOURCELIST_FIELD == LAYOUT_FIELD_COUNT - 1, "the exported fields come first");
constexpr int CVT_LINE_MAX = CVT_SDF_LINE + CVT_FIELD_COUNT - 1;  // 191

// The mode an option word selects: only "SDF", "sdf", "BLANK", "blank",
// "DELIMITED" and "delimited", exactly; anything else gives CVT_MODE_NONE.
int cvt_select_mode(const char* option);

// Format the line of one record text (zero-terminated; a zero byte inside it
// ends the text there) into line, without a line end.  Returns the line's
// length (at most CVT_LINE_MAX), or -1 for an unknown mode.
int cvt_format_line(const char* record, int mode, char line[CVT_LINE_MAX + 1]);

// A record buffer of the tests: the 193-byte record text and a zero byte
// after it.
constexpr int CVT_RECORD_BUFFER = LAYOUT_IMAGE_LENGTH + 1;
// The same line as cvt_format_line gives, from a whole record image (at
// least LAYOUT_IMAGE_LENGTH bytes, as the table holds it; the text still
// ends at its first zero byte, and no byte past the first CVT_SDF_LINE + 1
// is looked at).  Why: the fixed-width line is then one copy of the record
// text, with only the characters that a field boundary cuts turned into
// spaces.
int cvt_format_record(const char* image, int mode, char line[CVT_LINE_MAX + 1]);
// True when the first CVT_SDF_LINE bytes of a record image hold neither a
// zero byte nor a line feed: then its line is cut straight from it, and the
// line holds no line feed either.
bool cvt_plain_image(const char* image);
// cvt_format_record of an image for which cvt_plain_image holds, without
// looking for a zero byte again.
int cvt_format_plain(const char* image, int mode, char line[CVT_LINE_MAX + 1]);

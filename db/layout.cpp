// The Pelmora database layout: the field list, the record image format, the
// caption and help record texts, and cutting a field out of a record image.
// The fields themselves are described once, in db/layout.h.
#include "db/layout.h"

#include <cstdio>
#include <cstring>

#include "host/sjis_lead.h"

namespace {

// Entry i of the field list given to db_create.
constexpr FieldSpec list_entry(int i) {
  FieldSpec entry{};
  const char* name = LAYOUT_FIELD_AT[i].name;
  for (int k = 0; name[k] != '\0'; ++k) entry.name[k] = name[k];
  entry.type = LAYOUT_FIELD_AT[i].type;
  entry.length = static_cast<uint8_t>(LAYOUT_FIELD_AT[i].width);
  return entry;
}

// True when format is "%<width>s" for each field in turn and nothing else.
constexpr bool format_follows_widths(const char* format) {
  int at = 0;
  for (const LayoutField& f : LAYOUT_FIELD_AT) {
    if (format[at++] != '%') return false;
    int width = 0;
    while (format[at] >= '0' && format[at] <= '9') width = width * 10 + (format[at++] - '0');
    if (width != f.width || format[at++] != 's') return false;
  }
  return format[at] == '\0';
}

static_assert(format_follows_widths(LAYOUT_RECORD_FORMAT), "the record format follows the field widths");

}  // namespace

const FieldSpec LAYOUT_FIELDS[LAYOUT_FIELD_COUNT] = {list_entry(0), list_entry(1), list_entry(2), list_entry(3),
                                                     list_entry(4), list_entry(5), list_entry(6), list_entry(7),
                                                     list_entry(8), list_entry(9)};

const char LAYOUT_BLOCK_FORMAT[] = "%10ld";

const char* const LAYOUT_CAPTIONS[LAYOUT_CAPTION_COUNT] = {
    "           （Ａ）             ", "           （Ｂ）             ", "           （Ｃ）             ",
    "           （Ｄ）             ", "           （Ｅ）             ",
};

const char LAYOUT_HELP_NAME[] = "ﾍﾙﾌﾟﾒｯｾｰｼﾞ  ";
const char LAYOUT_HELP_NOTICE[] = " このレコードは削除できません ";

static_assert(sizeof LAYOUT_HELP_NAME - 1 == 12, "the help name fills FILENAME");
static_assert(sizeof LAYOUT_HELP_NOTICE - 1 == 30, "the notice fills FIELD_A");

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
  char cut[LAYOUT_FIELD_COUNT][LAYOUT_WIDEST_FIELD + 1];
  for (int i = 0; i < LAYOUT_FIELD_COUNT; ++i)
    cut_to_width(cut[i], values ? values[i] : nullptr, LAYOUT_FIELD_AT[i].width);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
  std::snprintf(image, LAYOUT_RECORD_LENGTH, LAYOUT_RECORD_FORMAT, cut[0], cut[1], cut[2], cut[3], cut[4], cut[5],
                cut[6], cut[7], cut[8], cut[9]);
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

// The bytes at the field's offset up to its width or the image's first zero
// byte, spaces after them; then the second half of a character that starts
// before the field, and a lead byte whose second half lies beyond the copied
// bytes, become spaces.
void layout_cut_field(const char* image, int field, char* out) {
  const int offset = LAYOUT_FIELD_AT[field].offset;
  const int width = LAYOUT_FIELD_AT[field].width;
  int k = 0;
  if (std::memchr(image, 0, static_cast<size_t>(offset)) == nullptr) {
    while (k < width && image[offset + k] != '\0') {
      out[k] = image[offset + k];
      ++k;
    }
    if (k > 0 && offset > 0 && sjis_pair_starts_at(image, offset - 1)) out[0] = ' ';
    if (k > 0 && sjis_pair_starts_at(out, k - 1)) out[k - 1] = ' ';
  }
  std::memset(out + k, ' ', static_cast<size_t>(width - k));
  out[width] = '\0';
}

void layout_cut_record(const char* image, char out[LAYOUT_IMAGE_LENGTH]) {
  if (std::memchr(image, 0, LAYOUT_IMAGE_LENGTH) != nullptr) {
    char field[LAYOUT_WIDEST_FIELD + 1];
    for (int i = 0; i < LAYOUT_FIELD_COUNT; ++i) {
      layout_cut_field(image, i, field);
      std::memcpy(out + LAYOUT_FIELD_AT[i].offset, field, static_cast<size_t>(LAYOUT_FIELD_AT[i].width));
    }
    return;
  }
  layout_cut_plain_fields(image, LAYOUT_FIELD_COUNT, out);
}

// The fields are contiguous, so the only characters a boundary cuts are
// those whose lead byte ends a field; both halves become spaces.
void layout_cut_plain_fields(const char* image, int count, char* out) {
  const int end = LAYOUT_FIELD_AT[count - 1].offset + LAYOUT_FIELD_AT[count - 1].width;
  std::memcpy(out, image, static_cast<size_t>(end));
  for (int i = 0; i < count; ++i) {
    const int e = LAYOUT_FIELD_AT[i].offset + LAYOUT_FIELD_AT[i].width - 1;
    if (sjis_pair_starts_at(image, e)) {
      out[e] = ' ';
      if (e + 1 < end) out[e + 1] = ' ';
    }
  }
}

int layout_trimmed_width(const char* field, int width) {
  constexpr uint64_t SPACES = 0x2020202020202020ull;
  constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
  int n = width;
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, field + n - 8, 8);
    const uint64_t other = w ^ SPACES;  // zero bytes where the spaces are
    if (other != 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      // The top bit of each byte that is not a space; the highest of them
      // is the last byte kept.  No carry crosses a byte: 7Fh + 7Fh < 100h.
      const uint64_t kept = (((other & LOW7) + LOW7) | other) & ~LOW7;
      return n - 8 + (63 - __builtin_clzll(kept)) / 8 + 1;
#else
      break;
#endif
    }
    n -= 8;
  }
  while (n > 0 && field[n - 1] == ' ') --n;
  return n;
}

#include "convert/export_line.h"

#include <cstdint>
#include <cstring>

#include "host/sjis_lead.h"

namespace {

struct ModeWord {
  const char* word;
  int mode;
};

constexpr ModeWord MODE_WORDS[] = {
    {"SDF", CVT_MODE_SDF},           {"sdf", CVT_MODE_SDF},
    {"BLANK", CVT_MODE_BLANK},       {"blank", CVT_MODE_BLANK},
    {"DELIMITED", CVT_MODE_DELIMITED}, {"delimited", CVT_MODE_DELIMITED},
};

}  // namespace

int cvt_select_mode(const char* option) {
  for (const ModeWord& m : MODE_WORDS)
    if (std::strcmp(option, m.word) == 0) return m.mode;
  return CVT_MODE_NONE;
}

namespace {

// The fixed-width line of a record text with no zero byte in its first
// CVT_SDF_LINE bytes: its first nine fields cut at once.
void fixed_line(const char* record, char line[CVT_SDF_LINE + 1]) {
  layout_cut_plain_fields(record, CVT_FIELD_COUNT, line);
  line[CVT_SDF_LINE] = '\0';
}

// The byte between two fields of a layout: 0 for SDF (none), a space, a
// comma; -1 for no layout.
int separator_of(int mode) {
  switch (mode) {
    case CVT_MODE_SDF: return 0;
    case CVT_MODE_BLANK: return ' ';
    case CVT_MODE_DELIMITED: return ',';
    default: return -1;
  }
}

}  // namespace

namespace {

// The line of a record text with no zero byte in its first CVT_SDF_LINE
// bytes, with separator between the fields (0: none, the fixed width).
int cut_line(const char* record, char separator, char line[CVT_LINE_MAX + 1]) {
  if (!separator) {
    fixed_line(record, line);
    return CVT_SDF_LINE;
  }
  // Each field is moved as a whole group of GROUP bytes, its trimmed width
  // counted; the bytes past it are written over by the next field.  Why:
  // one fixed-size copy a field instead of a call for each length.
  constexpr int GROUP = 64;
  static_assert(LAYOUT_WIDEST_FIELD <= GROUP, "a field fits one group");
  char fixed[CVT_SDF_LINE + GROUP];
  char joined[CVT_LINE_MAX + GROUP];
  fixed_line(record, fixed);
  int len = 0;
  for (int i = 0; i < CVT_FIELD_COUNT; ++i) {
    if (i > 0) joined[len++] = separator;
    const char* field = fixed + LAYOUT_FIELD_AT[i].offset;
    std::memcpy(joined + len, field, GROUP);
    len += layout_trimmed_width(field, LAYOUT_FIELD_AT[i].width);
  }
  std::memcpy(line, joined, static_cast<size_t>(len));
  line[len] = '\0';
  return len;
}

}  // namespace

bool cvt_plain_image(const char* image) {
  // Sixteen bytes at a time with the compiler's vector types; the last
  // group overlaps the one before it.
  typedef char Bytes __attribute__((vector_size(16)));
  static_assert(CVT_SDF_LINE >= 16, "the last group lies within the text");
  Bytes found = {};
  auto look = [&](int at) {
    Bytes v;
    std::memcpy(&v, image + at, 16);
    found |= (v == 0) | (v == '\n');
  };
  for (int at = 0; at + 16 <= CVT_SDF_LINE; at += 16) look(at);
  look(CVT_SDF_LINE - 16);
  uint64_t halves[2];
  std::memcpy(halves, &found, 16);
  return (halves[0] | halves[1]) == 0;
}

int cvt_format_plain(const char* image, int mode, char line[CVT_LINE_MAX + 1]) {
  const int sep = separator_of(mode);
  return sep < 0 ? -1 : cut_line(image, static_cast<char>(sep), line);
}

int cvt_format_record(const char* record, int mode, char line[CVT_LINE_MAX + 1]) {
  const int sep = separator_of(mode);
  if (sep < 0) return -1;
  // A zero byte among the looked-at bytes cuts fields short: the general
  // formatter handles that.
  if (std::memchr(record, 0, CVT_SDF_LINE) != nullptr) return cvt_format_line(record, mode, line);
  return cut_line(record, static_cast<char>(sep), line);
}

int cvt_format_line(const char* record, int mode, char line[CVT_LINE_MAX + 1]) {
  const int sep = separator_of(mode);
  if (sep < 0) return -1;
  const char separator = static_cast<char>(sep);
  // Each field is what sj_mid cuts (and, in the separated layouts, what
  // sj_rtrim leaves of it); the record is classified once instead of once per
  // field.  Why that is the same: sj_mid classifies from the start of the
  // record, and a field starts either on a character or on the second half of
  // one, which it turns into a space, so the field's own classification
  // agrees with the record's from there on.
  // kind[i]: 1 for a lead byte, 2 for the second half of a pair, else 0; the
  // record text ends at its first zero byte (text bytes).
  constexpr int LOOKED_AT = CVT_SDF_LINE;  // no field reaches beyond this byte
  unsigned char kind[LOOKED_AT + 1] = {};
  const int text = static_cast<int>(strnlen(record, LOOKED_AT + 1));
  const int end = text < LOOKED_AT ? text : LOOKED_AT;
  for (int i = 0; i < end;) {
    if (static_cast<unsigned char>(record[i]) < 0x80) {
      // Bytes below 80h at a character's start are whole characters.
      uint64_t w;
      while (i + 8 <= end && (std::memcpy(&w, record + i, 8), (w & 0x8080808080808080ull) == 0)) i += 8;
      while (i < end && static_cast<unsigned char>(record[i]) < 0x80) ++i;
    } else if (sjis_lead_byte(static_cast<unsigned char>(record[i]))) {
      kind[i] = 1;
      if (i + 1 < text) kind[i + 1] = 2;
      i += 2;
    } else {
      i += 1;
    }
  }
  int len = 0;
  for (int i = 0; i < CVT_FIELD_COUNT; ++i) {
    if (i > 0 && separator) line[len++] = separator;
    const int offset = LAYOUT_FIELD_AT[i].offset;
    const int width = LAYOUT_FIELD_AT[i].width;
    char* out = line + len;
    int k = text < offset ? 0 : (text - offset < width ? text - offset : width);
    std::memcpy(out, record + offset, static_cast<size_t>(k));
    if (k > 0 && kind[offset] == 2) out[0] = ' ';
    if (k > 0 && kind[offset + k - 1] == 1) out[k - 1] = ' ';
    std::memset(out + k, ' ', static_cast<size_t>(width - k));
    int n = width;
    if (separator) {
      while (n > 0 && out[n - 1] == ' ') --n;
    }
    len += n;
  }
  line[len] = '\0';
  return len;
}

#include "convert/export_line.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>

#include "host/sjis_lead.h"

namespace {

struct ModeWord {
  const char* word;
  int mode;
};

constexpr ModeWord MODE_WORDS[] = {
    {"SDF", CVT_MODE_SDF},
    {"sdf", CVT_MODE_SDF},
    {"BLANK", CVT_MODE_BLANK},
    {"blank", CVT_MODE_BLANK},
    {"DELIMITED", CVT_MODE_DELIMITED},
    {"delimited", CVT_MODE_DELIMITED},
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

// The bytes mark_non_spaces marks: three 64-bit words.
constexpr int MARKED_BYTES = 192;
constexpr int MARK_WORDS = MARKED_BYTES / 64;

// Bit k of marks[1 + k / 64] (k % 64) set where line[k] is not a space, for
// the first MARKED_BYTES bytes of line; marks[0] is 0, the marks of the
// bytes before the line.
void mark_non_spaces(const char* line, uint64_t marks[1 + MARK_WORDS]) {
  marks[0] = 0;
  for (int w = 0; w < MARK_WORDS; ++w) {
    uint64_t bits = 0;
#if defined(__SSE2__)
    const __m128i spaces = _mm_set1_epi8(' ');
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 64 * w + 16 * k));
      const uint64_t same = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, spaces)));
      bits |= (~same & 0xFFFFu) << (16 * k);
    }
#else
    for (int k = 0; k < 64; ++k) bits |= static_cast<uint64_t>(line[64 * w + k] != ' ') << k;
#endif
    marks[1 + w] = bits;
  }
}

// The width of bytes [from, to) of the marked line without their trailing
// spaces.  Pre: 0 < to - from < 64, to <= MARKED_BYTES.  No branch: the
// marks of the 64 bytes that end at to are gathered in one word (bit 63 for
// byte to - 1), cut to the field's, and a mark just below the field stands
// for its start.
int kept_width(const uint64_t marks[1 + MARK_WORDS], unsigned from, unsigned to) {
  const unsigned top = to - 1;
  const unsigned word = 1 + top / 64, bit = top % 64;
  uint64_t window = marks[word] << (63 - bit) | ((marks[word - 1] >> bit) >> 1);
  const unsigned width = to - from;
  window &= ~0ull << (64 - width);
  window |= 1ull << (63 - width);
  return static_cast<int>(width) - __builtin_clzll(window);
}

// The line of a record text with no zero byte in its first CVT_SDF_LINE
// bytes, with separator between the fields (0: none, the fixed width).
int cut_line(const char* record, char separator, char line[CVT_LINE_MAX + 1]) {
  if (!separator) {
    fixed_line(record, line);
    return CVT_SDF_LINE;
  }
  // Each field is moved as a whole group of GROUP bytes, its trimmed width
  // read off the marks of the bytes that are not spaces; the bytes past it
  // are written over by the next field.  Why: one fixed-size copy and a few
  // bit operations a field, instead of a call for each length and a search.
  constexpr int GROUP = 64;
  static_assert(LAYOUT_WIDEST_FIELD <= GROUP, "a field fits one group");
  static_assert(CVT_SDF_LINE <= MARKED_BYTES && LAYOUT_WIDEST_FIELD < 64, "every field is marked, in one window");
  char fixed[CVT_SDF_LINE + GROUP];
  char joined[CVT_LINE_MAX + GROUP];
  fixed_line(record, fixed);
  std::memset(fixed + CVT_SDF_LINE, ' ', MARKED_BYTES - CVT_SDF_LINE);
  uint64_t marks[1 + MARK_WORDS];
  mark_non_spaces(fixed, marks);
  int len = 0;
  for (int i = 0; i < CVT_FIELD_COUNT; ++i) {
    if (i > 0) joined[len++] = separator;
    const int offset = LAYOUT_FIELD_AT[i].offset;
    std::memcpy(joined + len, fixed + offset, GROUP);
    len += kept_width(marks, static_cast<unsigned>(offset), static_cast<unsigned>(offset + LAYOUT_FIELD_AT[i].width));
  }
  std::memcpy(line, joined, static_cast<size_t>(len));
  line[len] = '\0';
  return len;
}

}  // namespace

bool cvt_plain_image(const char* image) {
  // Sixteen bytes at a time; the last group overlaps the one before it.
  static_assert(CVT_SDF_LINE >= 16, "the last group lies within the text");
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), line_feed = _mm_set1_epi8('\n');
  __m128i found = zero;
  auto look = [&](int at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + at));
    found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, line_feed)));
  };
  for (int at = 0; at + 16 <= CVT_SDF_LINE; at += 16) look(at);
  look(CVT_SDF_LINE - 16);
  return _mm_movemask_epi8(found) == 0;
#else
  for (int k = 0; k < CVT_SDF_LINE; ++k)
    if (image[k] == '\0' || image[k] == '\n') return false;
  return true;
#endif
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

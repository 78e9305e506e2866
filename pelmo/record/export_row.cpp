#include "pelmo/record/export_row.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/charset.h"

char* grow_to(GrowBuffer* b, size_t n) {
  if (n > b->room) {
    size_t room = b->room ? b->room : 4096;
    while (room < n) room *= 2;
    char* p = static_cast<char*>(std::realloc(b->data, room));
    if (!p) std::abort();
    b->data = p;
    b->room = room;
  }
  return b->data;
}

GrowBuffer::~GrowBuffer() { std::free(data); }

namespace {

// The value of a decimal number with spaces around it.
bool read_number(const char* s, size_t n, int64_t* value) {
  size_t i = 0;
  while (i < n && s[i] == ' ') ++i;
  size_t end = n;
  while (end > i && s[end - 1] == ' ') --end;
  if (i == end || end - i > 18) return false;
  int64_t v = 0;
  for (; i < end; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *value = v;
  return true;
}

// True when the n bytes are a number as "%*lld" writes it in n places:
// spaces, then digits to the end, the first of them 0 only when it is the
// last.  Pre: n > 0.
bool right_aligned_digits(const char* s, size_t n) {
  size_t i = 0;
  while (i < n && s[i] == ' ') ++i;
  if (i == n || (s[i] == '0' && i + 1 < n)) return false;
  for (; i < n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

}  // namespace

namespace {

// True when the n bytes hold a comma, a double quote, CR or LF: the bytes
// that make a CSV value quoted.  Shift-JIS second bytes are never among
// them, and the UTF-8 form keeps every ASCII byte, so the test holds for
// the converted values too.
bool has_csv_special(const char* p, size_t n) {
  // Sixteen bytes at a time with the compiler's vector types (SSE2).
  typedef char Bytes __attribute__((vector_size(16)));
  Bytes found = {};
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Bytes v;
    std::memcpy(&v, p + i, 16);
    found |= (v == ',') | (v == '"') | (v == '\r') | (v == '\n');
  }
  uint64_t halves[2];
  std::memcpy(halves, &found, 16);
  if ((halves[0] | halves[1]) != 0) return true;
  for (; i < n; ++i)
    if (p[i] == ',' || p[i] == '"' || p[i] == '\r' || p[i] == '\n') return true;
  return false;
}

}  // namespace

// Why on the Shift-JIS bytes: no second byte lies in 00h to 1Fh or at 7Fh,
// so each such byte is the character itself.
int export_first_control(const char* p, size_t n, bool keep_lines) {
  typedef unsigned char Bytes __attribute__((vector_size(16)));
  const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Bytes v;
    std::memcpy(&v, u + i, 16);
    Bytes found = (v < 0x20) | (v == 0x7F);
    if (keep_lines) found &= (v != '\t') & (v != '\r') & (v != '\n');
    uint64_t halves[2];
    std::memcpy(halves, &found, 16);
    if ((halves[0] | halves[1]) != 0) break;
  }
  for (; i < n; ++i) {
    const unsigned char b = u[i];
    if ((b < 0x20 || b == 0x7F) && !(keep_lines && (b == '\t' || b == '\r' || b == '\n'))) return b;
  }
  return -1;
}

std::string export_control_named(int b) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(b));
  return std::string("the control character ") + hex;
}

void export_cut_fields(ExportRow* row, int64_t n, const unsigned char* record) {
  row->record = n;
  row->deleted = record[0] == '*';
  layout_cut_record(reinterpret_cast<const char*>(record + 1), row->cut);
  for (int i = 0; i < EXPORT_TEXT_FIELDS; ++i) {
    row->width[i] = layout_trimmed_width(row->cut + LAYOUT_FIELD_AT[i].offset, LAYOUT_FIELD_AT[i].width);
  }
  row->plain = !has_csv_special(row->cut, static_cast<size_t>(LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset));
}

void export_convert_fields(ExportRow* row) {
  int at = 0;
  bool exact = true;
  for (int i = 0; i < EXPORT_TEXT_FIELDS; ++i) {
    row->start[i] = at;
    const char* field = row->cut + LAYOUT_FIELD_AT[i].offset;
    const size_t width = static_cast<size_t>(row->width[i]);
    size_t run = 0;
    at += static_cast<int>(sjis_to_utf8_checked(field, width, row->text + at, &run));
    exact = exact && run == width;
  }
  row->exact = exact;
  row->start[EXPORT_TEXT_FIELDS] = at;
  row->size_is_number =
      read_number(row_value(*row, EXPORT_SIZE_FIELD), row_length(*row, EXPORT_SIZE_FIELD), &row->size);
  if (row->size_is_number) {
    // Why only the right-aligned form: a number comes back right-aligned,
    // so "12   " or "00012" stays text to be given back as it is.
    row->size_is_number = right_aligned_digits(row->cut + LAYOUT_FIELD_AT[EXPORT_SIZE_FIELD].offset,
                                               static_cast<size_t>(LAYOUT_FIELD_AT[EXPORT_SIZE_FIELD].width));
  }
}

void export_join_fields(ExportRow* row) {
  // No value needs quotes: the values with a comma before each, joined in
  // Shift-JIS and converted at once.  Why the joined bytes tell the
  // fields' exactness: a field starts on a character and never ends with
  // a lead byte, so each character is one of a field (a comma is ASCII).
  char line[EXPORT_TEXT_FIELDS * (LAYOUT_WIDEST_FIELD + 1)];
  static_assert(
      (EXPORT_TEXT_FIELDS + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset) * EXPORT_UTF8_GROWTH <= sizeof row->text,
      "the joined values (the nine widths and a comma each) fit the text");
  size_t n = 0;
  for (int i = 0; i < EXPORT_TEXT_FIELDS; ++i) {
    line[n++] = ',';
    std::memcpy(line + n, row->cut + LAYOUT_FIELD_AT[i].offset, static_cast<size_t>(row->width[i]));
    n += static_cast<size_t>(row->width[i]);
  }
  size_t run = 0;
  row->joined_length = sjis_to_utf8_checked(line, n, row->text, &run);
  row->exact = run == n;
}

std::string export_inexact_fields(const ExportRow& row, const unsigned char* record) {
  if (record[0] != ' ' && record[0] != '*') return "its deletion flag is neither a space nor *";
  const char* image = reinterpret_cast<const char*>(record + 1);
  const size_t text_bytes = static_cast<size_t>(LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset);
  if (std::memcmp(row.cut, image, text_bytes) != 0) {
    if (std::memchr(image, '\0', text_bytes)) return "a field holds a zero byte";
    for (int i = 0; i < EXPORT_TEXT_FIELDS; ++i) {
      const LayoutField& f = LAYOUT_FIELD_AT[static_cast<size_t>(i)];
      if (std::memcmp(row.cut + f.offset, image + f.offset, static_cast<size_t>(f.width)) != 0)
        return std::string(f.name) + " begins or ends with half a double-byte character";
    }
  }
  // Which value does not come back, looked for only when the conversion
  // found one that may not.
  for (int i = 0; i < EXPORT_TEXT_FIELDS && !row.exact; ++i) {
    const char* field = row.cut + LAYOUT_FIELD_AT[static_cast<size_t>(i)].offset;
    const size_t width = static_cast<size_t>(row.width[i]);
    if (sjis_exact_run(field, width) != width)
      return std::string(LAYOUT_FIELD_AT[static_cast<size_t>(i)].name) + " holds a byte with no exact UTF-8 form";
  }
  return "";
}

std::string export_inexact_memo(const ExportRow& row, const char* sjis, size_t n) {
  if (row.memo_exact != n) return "the memo text holds a byte with no exact UTF-8 form";
  // The export gives CR LF as LF and the import stores a bare LF as CR LF:
  // a bare LF, and a CR right before a CR LF, would come back otherwise.
  for (const char* p = static_cast<const char*>(std::memchr(sjis, '\n', n)); p;
       p = static_cast<const char*>(std::memchr(p + 1, '\n', static_cast<size_t>(sjis + n - p - 1)))) {
    if (p == sjis || p[-1] != '\r') return "the memo text has a line end LF without CR";
    if (p - sjis >= 2 && p[-2] == '\r') return "the memo text has a CR before a CR LF";
  }
  return "";
}

std::string export_refused_fields(const ExportRow& row) {
  if (export_first_control(row.cut, static_cast<size_t>(LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset), false) < 0)
    return "";
  for (int i = 0; i < EXPORT_TEXT_FIELDS; ++i) {
    const LayoutField& f = LAYOUT_FIELD_AT[static_cast<size_t>(i)];
    const int b = export_first_control(row.cut + f.offset, static_cast<size_t>(row.width[i]), false);
    if (b >= 0) return std::string(f.name) + " holds " + export_control_named(b);
  }
  return "";
}

std::string export_refused_memo(const char* sjis, size_t n) {
  const int b = export_first_control(sjis, n, true);
  return b < 0 ? "" : "the memo text holds " + export_control_named(b);
}

void export_fill_fields(ExportRow* row, int64_t n, const unsigned char* record) {
  export_cut_fields(row, n, record);
  export_convert_fields(row);
}

void export_set_memo(ExportRow* row, const char* sjis, size_t n) {
  char* out = grow_to(&row->memo, n * EXPORT_UTF8_GROWTH + 8);
  size_t len = sjis_to_utf8_checked(sjis, n, out, &row->memo_exact);
  // CR LF becomes LF.  Why on the UTF-8 bytes: CR and LF are never part of a
  // longer character there (nor second bytes in Shift-JIS).
  char* cr = static_cast<char*>(std::memchr(out, '\r', len));
  if (cr) {
    char* w = cr;
    for (const char* r = cr; r < out + len; ++r) {
      if (*r == '\r' && r + 1 < out + len && r[1] == '\n') continue;
      *w++ = *r;
    }
    len = static_cast<size_t>(w - out);
  }
  row->memo_length = len;
}

namespace {

// Names no caption may take: the other columns, the fixed names, and the
// names the full-text index keeps for itself.
const char* const RESERVED[] = {"deleted", "FILENAME", "FILESIZE",    "FILEDATE", "FILETIME",   "FIELD_A", "FIELD_B",
                                "FIELD_C", "FIELD_D",  "FIELD_E",     "memo",     "rowid",      "rank",    "oid",
                                "_rowid_", "records",  "records_fts", "record",   "SOURCELIST", "stamp"};

bool taken(const std::string& name, const std::string* names, int count) {
  for (const char* r : RESERVED)
    if (strcasecmp(name.c_str(), r) == 0) return true;
  for (int i = 0; i < count; ++i)
    if (strcasecmp(name.c_str(), names[i].c_str()) == 0) return true;
  return false;
}

}  // namespace

void export_column_names(const unsigned char* caption_image, std::string names[EXPORT_COLUMNS]) {
  names[0] = "deleted";
  for (int i = 0; i < LAYOUT_FIRST_CAPTION_FIELD; ++i) names[1 + i] = LAYOUT_FIELD_AT[i].name;
  for (int i = LAYOUT_FIRST_CAPTION_FIELD; i < EXPORT_TEXT_FIELDS; ++i) {
    std::string caption;
    if (caption_image) {
      char cut[LAYOUT_WIDEST_FIELD + 1];
      layout_cut_field(reinterpret_cast<const char*>(caption_image), i, cut);
      caption = utf8_trim_blanks(sjis_to_utf8(cut, static_cast<size_t>(LAYOUT_FIELD_AT[i].width)));
    }
    const bool fallback = caption.empty() || caption.find('\0') != std::string::npos ||
                          taken(caption, names + 1 + LAYOUT_FIRST_CAPTION_FIELD, i - LAYOUT_FIRST_CAPTION_FIELD);
    names[1 + i] = fallback ? LAYOUT_FIELD_AT[i].name : caption;
  }
  names[EXPORT_COLUMNS - 1] = "memo";
}

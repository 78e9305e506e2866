// The readers of the three input forms.  CSV and JSON Lines are read from a
// descriptor through one buffer; a value is gathered into its cell as the
// bytes go by, so a row may span any number of buffer fills.
#include "pelmo/import/import_input.h"

#include <sqlite3.h>
#include <strings.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "host/charset.h"
#include "host/file.h"
#include "pelmo/cli/done_line.h"
#include "pelmo/import/import_encoding.h"
#include "pelmo/record/limits.h"

struct SqliteIn {
  sqlite3* db = nullptr;
  sqlite3_stmt* rows = nullptr;
  // The work of one pass, counted by the progress handler in steps of
  // SQLITE_WORK_STEP instructions of SQLite's machine, and the most it may
  // take; stopped is set when it took that and the reading was stopped.
  int64_t work = 0;
  int64_t work_limit = 0;
  bool stopped = false;
};

namespace {

constexpr size_t READ_CHUNK = 1 << 20;

// The read of the next buffer for fill.
__attribute__((noinline)) bool refill(ImportInput* in) {
  if (in->eof) return false;
  in->consumed += static_cast<int64_t>(in->end);
  in->at = in->end = 0;
  long got = in->from_cp932 ? import_cp932_read(in, in->buffer.data(), in->buffer.size())
                            : host_file_read(in->fd, in->buffer.data(), static_cast<long>(in->buffer.size()));
  if (got < 0) {
    if (in->error.empty()) in->error = "a read of the input failed";
    in->eof = true;
    return false;
  }
  if (got == 0) {
    in->eof = true;
    return false;
  }
  in->end = static_cast<size_t>(got);
  return true;
}

// Make buffer[at, end) non-empty if the input has more.  False at its end
// or after a read error (in->error set).  Why inline: every value asks.
inline bool fill(ImportInput* in) { return in->at < in->end || refill(in); }

// The next byte without taking it, or -1 at the end.
int peek(ImportInput* in) { return fill(in) ? static_cast<unsigned char>(in->buffer[in->at]) : -1; }

// The input's offset of the reading position.
int64_t read_offset(const ImportInput* in) { return in->consumed + static_cast<int64_t>(in->at); }

// The words of the limits, for the messages.
std::string value_limit_words() { return "the " + done_count(PELMO_VALUE_LIMIT) + " bytes one value may hold"; }
std::string key_limit_words() { return "the " + done_count(PELMO_KEY_LIMIT) + " bytes a column name may have"; }

Cell& next_cell(ImportRow* row, int column) {
  if (row->count == static_cast<int>(row->cells.size())) row->cells.emplace_back();
  Cell& c = row->cells[static_cast<size_t>(row->count++)];
  c.column = column;
  c.kind = CELL_TEXT;
  c.text.clear();
  c.integer = 0;
  return c;
}

// ---- CSV ------------------------------------------------------------------

// The bytes that end an unquoted CSV value: CR and LF (and the delimiter).
constexpr auto ENDS_VALUE = [] {
  std::array<bool, 256> t{};
  t['\r'] = t['\n'] = true;
  return t;
}();

// Bit 7 of each byte of w that is the byte whose copies fill b: exact for
// the lowest byte that is one (a borrow may mark bytes above it), which is
// all a search for the first needs.
inline uint64_t bytes_that_are(uint64_t w, uint64_t b) {
  const uint64_t x = w ^ b;
  return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}

// The offset of the first byte of p[0, n) that ends an unquoted value (the
// delimiter d, CR or LF), n when none does.  Why eight at a time: values
// are short, and this is most of the reading of a CSV file.
size_t unquoted_end(const char* p, size_t n, char d) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte of a word is its lowest");
  const uint64_t delimiter = 0x0101010101010101ull * static_cast<unsigned char>(d);
  constexpr uint64_t CR = 0x0101010101010101ull * '\r', LF = 0x0101010101010101ull * '\n';
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen at a time where the machine compares them at once.
  const __m128i vd = _mm_set1_epi8(d), vcr = _mm_set1_epi8('\r'), vlf = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, vd), _mm_cmpeq_epi8(v, vcr)), _mm_cmpeq_epi8(v, vlf));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (m) return i + static_cast<size_t>(__builtin_ctz(m));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    const uint64_t m = bytes_that_are(w, delimiter) | bytes_that_are(w, CR) | bytes_that_are(w, LF);
    if (m) return i + static_cast<size_t>(__builtin_ctzll(m)) / 8;
  }
  while (i < n && !(ENDS_VALUE[static_cast<unsigned char>(p[i])] || p[i] == d)) ++i;
  return i;
}

// What one CSV record may take (the bytes of a record as read, a value's
// bytes): past a limit the rest of the record is read but not kept, so
// that the memory stays within the limits whatever the input holds.
struct RecordBound {
  int64_t start;       // the input's offset of the record's first byte
  size_t value_limit;  // PELMO_VALUE_LIMIT, or PELMO_KEY_LIMIT for the header
  bool line_passed = false;
};

// Append bytes up to (not including) the first of the stop bytes to *out
// (null: read them past), as far as the bound lets it keep them; the stop
// byte, or -1 at the end of the input.
int take_until(ImportInput* in, std::string* out, bool quoted, RecordBound* bound) {
  for (;;) {
    if (!fill(in)) return -1;
    const char* p = in->buffer.data() + in->at;
    const size_t n = in->end - in->at;
    size_t i = 0;
    if (quoted) {
      const void* q = std::memchr(p, '"', n);
      i = q ? static_cast<size_t>(static_cast<const char*>(q) - p) : n;
    } else {
      i = unquoted_end(p, n, in->delimiter);
    }
    if (out && !bound->line_passed && out->size() <= bound->value_limit) out->append(p, i);
    in->at += i;
    if (read_offset(in) - bound->start > static_cast<int64_t>(PELMO_LINE_LIMIT)) bound->line_passed = true;
    if (i < n) return static_cast<unsigned char>(p[i]);
  }
}

// Take a line end at the reading position (LF, CR LF or a lone CR).
void take_line_end(ImportInput* in) {
  int c = peek(in);
  if (c == '\r') {
    ++in->at;
    c = peek(in);
  }
  if (c == '\n') ++in->at;
}

// Read one CSV record into row (its values as cells, at most cap of them
// kept; of a data row none of a column in->skip names), *values counting all of them,
// *blank telling a record of one empty value (an empty line, or "").  0 at the end
// of the input (nothing read), 1 otherwise.  A malformed value, a value
// longer than value_limit bytes or a record longer than PELMO_LINE_LIMIT
// sets row->problem (header: the words for column names), and the rest of
// the record is read all the same.
int csv_record(ImportInput* in, ImportRow* row, size_t cap, size_t value_limit, bool header, int64_t* values,
               bool* blank) {
  row->count = 0;
  row->problem.clear();
  *values = 0;
  *blank = false;
  if (peek(in) < 0) return 0;
  RecordBound bound{read_offset(in), value_limit};
  std::string first;  // the first value when its column is skipped: is it empty?
  for (int column = 0;; ++column) {
    *values = column + 1;
    const size_t c = static_cast<size_t>(column);
    std::string* text = c < cap && !(!header && c < in->skip.size() && in->skip[c]) ? &next_cell(row, column).text
                        : column == 0                                               ? &first
                                                                                    : nullptr;
    int stop;
    if (peek(in) == '"') {
      ++in->at;
      for (;;) {
        stop = take_until(in, text, true, &bound);
        if (stop < 0) {
          if (row->problem.empty()) row->problem = "a quoted value is not closed before the end of the input";
          return 1;
        }
        ++in->at;  // the quote
        if (peek(in) == '"') {
          if (text && text->size() <= value_limit) text->push_back('"');
          ++in->at;
          continue;
        }
        break;
      }
      stop = peek(in);
      if (stop >= 0 && stop != in->delimiter && stop != '\r' && stop != '\n') {
        if (row->problem.empty())
          row->problem = "value " + std::to_string(column + 1) + " has text after its closing quote";
        stop = take_until(in, nullptr, false, &bound);
      }
    } else {
      stop = take_until(in, text, false, &bound);
    }
    if (text && text->size() > value_limit && row->problem.empty()) {
      row->problem = header
                         ? "the name of column " + std::to_string(column + 1) + " is longer than " + key_limit_words()
                         : "value " + std::to_string(column + 1) + " is longer than " + value_limit_words();
    }
    if (stop == in->delimiter) {
      ++in->at;
      continue;
    }
    *blank = column == 0 && text->empty();
    take_line_end(in);
    if (bound.line_passed)
      row->problem = "the row is longer than the " + done_count(PELMO_LINE_LIMIT) + " bytes one row may hold";
    return 1;
  }
}

bool csv_header(ImportInput* in) {
  // A byte order mark before the first name is no part of it.
  if (fill(in) && in->end - in->at >= 3 && std::memcmp(in->buffer.data() + in->at, "\xEF\xBB\xBF", 3) == 0) in->at += 3;
  ImportRow row;
  int64_t names = 0;
  bool blank = false;
  for (;;) {
    if (csv_record(in, &row, PELMO_COLUMN_LIMIT, PELMO_KEY_LIMIT, true, &names, &blank) == 0) {
      if (in->error.empty()) in->error = "it holds no header row (the column names)";
      return false;
    }
    if (!(row.count == 1 && row.cells[0].text.empty())) break;  // empty lines before it
  }
  if (!row.problem.empty()) {
    in->error = "its header row: " + row.problem;
    return false;
  }
  if (names > static_cast<int64_t>(PELMO_COLUMN_LIMIT)) {
    in->error = "its header row names more than the " + done_count(PELMO_COLUMN_LIMIT) + " columns an input may have";
    return false;
  }
  // A header of one column that holds semicolons or tabs is another
  // delimiter's: say which, instead of a column that names no field.
  if (row.count == 1 && in->delimiter == ',') {
    const std::string& only = row.cells[0].text;
    const char* other = only.find(';') != std::string::npos    ? "';'"
                        : only.find('\t') != std::string::npos ? "tab"
                                                               : nullptr;
    if (other) {
      in->error = std::string("its header row holds no comma but ") + (other[0] == '\'' ? "semicolons" : "tabs") +
                  ": give --delimiter " + other;
      return false;
    }
  }
  in->columns.clear();
  for (int i = 0; i < row.count; ++i) in->columns.push_back(row.cells[static_cast<size_t>(i)].text);
  return true;
}

int csv_next(ImportInput* in, ImportRow* row) {
  int64_t values = 0;
  bool blank = false;
  for (;;) {
    // Why one cell more than the header names: a row with too many values
    // is refused by their count, which is counted without keeping them.
    if (csv_record(in, row, in->columns.size() + 1, PELMO_VALUE_LIMIT, false, &values, &blank) == 0)
      return in->error.empty() ? 0 : -1;
    if (blank && row->problem.empty()) continue;  // an empty line
    break;
  }
  ++in->rows;
  if (row->problem.empty() && values != static_cast<int64_t>(in->columns.size())) {
    row->problem = "has " + std::to_string(values) + (values == 1 ? " value" : " values") + ", the header names " +
                   std::to_string(in->columns.size()) + " columns";
  }
  return 1;
}

// ---- JSON Lines -------------------------------------------------------------

struct Json {
  const char* p;
  const char* end;
  std::string problem;
};

void skip_space(Json* j) {
  while (j->p < j->end && (*j->p == ' ' || *j->p == '\t' || *j->p == '\r' || *j->p == '\n')) ++j->p;
}

bool fail(Json* j, const char* what) {
  if (j->problem.empty()) j->problem = what;
  return false;
}

int hex4(const char* p) {
  int v = 0;
  for (int k = 0; k < 4; ++k) {
    const char c = p[k];
    v <<= 4;
    if (c >= '0' && c <= '9') {
      v |= c - '0';
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      v |= (c | 0x20) - 'a' + 10;
    } else {
      return -1;
    }
  }
  return v;
}

// A JSON string at j->p (its opening quote) into *out.
bool json_string(Json* j, std::string* out) {
  out->clear();
  ++j->p;
  for (;;) {
    const char* run = j->p;
    while (j->p < j->end && *j->p != '"' && *j->p != '\\' && static_cast<unsigned char>(*j->p) >= 0x20) ++j->p;
    out->append(run, static_cast<size_t>(j->p - run));
    if (j->p >= j->end) return fail(j, "a string is not closed");
    const char c = *j->p++;
    if (c == '"') {
      if (out->size() > PELMO_VALUE_LIMIT) return fail(j, ("a string is longer than " + value_limit_words()).c_str());
      return true;
    }
    if (c != '\\') return fail(j, "a control character stands unescaped in a string");
    if (j->p >= j->end) return fail(j, "a string is not closed");
    const char e = *j->p++;
    switch (e) {
      case '"': out->push_back('"'); break;
      case '\\': out->push_back('\\'); break;
      case '/': out->push_back('/'); break;
      case 'b': out->push_back('\b'); break;
      case 'f': out->push_back('\f'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case 'u': {
        int v = j->end - j->p >= 4 ? hex4(j->p) : -1;
        if (v < 0) return fail(j, "a \\u escape without four hexadecimal digits");
        j->p += 4;
        uint32_t cp = static_cast<uint32_t>(v);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          int low = j->end - j->p >= 6 && j->p[0] == '\\' && j->p[1] == 'u' ? hex4(j->p + 2) : -1;
          if (low < 0xDC00 || low > 0xDFFF) return fail(j, "a \\u escape of half a surrogate pair");
          j->p += 6;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          return fail(j, "a \\u escape of half a surrogate pair");
        }
        utf8_append(cp, out);
        break;
      }
      default: return fail(j, "an unknown escape in a string");
    }
  }
}

// Skip any JSON value (for arrays and objects, whose contents no field takes).
bool skip_value(Json* j, int depth);

bool skip_container(Json* j, char close, int depth) {
  ++j->p;
  skip_space(j);
  if (j->p < j->end && *j->p == close) {
    ++j->p;
    return true;
  }
  std::string scratch;
  for (;;) {
    skip_space(j);
    if (close == '}') {
      if (j->p >= j->end || *j->p != '"' || !json_string(j, &scratch))
        return fail(j, "an object member without a name");
      skip_space(j);
      if (j->p >= j->end || *j->p != ':') return fail(j, "a ':' is missing after a name");
      ++j->p;
    }
    if (!skip_value(j, depth + 1)) return false;
    skip_space(j);
    if (j->p < j->end && *j->p == ',') {
      ++j->p;
      continue;
    }
    if (j->p < j->end && *j->p == close) {
      ++j->p;
      return true;
    }
    return fail(j, "a ',' or the end of a list is missing");
  }
}

bool literal(Json* j, const char* word) {
  const size_t n = std::strlen(word);
  if (static_cast<size_t>(j->end - j->p) < n || std::memcmp(j->p, word, n) != 0)
    return fail(j, "a value that is no JSON value");
  j->p += n;
  return true;
}

// A number at j->p into the cell (CELL_INTEGER when it is a whole number
// that fits, else CELL_NUMBER).
bool json_number(Json* j, Cell* cell) {
  const char* start = j->p;
  if (j->p < j->end && *j->p == '-') ++j->p;
  const char* digits = j->p;
  while (j->p < j->end && *j->p >= '0' && *j->p <= '9') ++j->p;
  if (j->p == digits || (*digits == '0' && j->p - digits > 1)) return fail(j, "a value that is no JSON value");
  bool whole = true;
  if (j->p < j->end && *j->p == '.') {
    whole = false;
    ++j->p;
    const char* f = j->p;
    while (j->p < j->end && *j->p >= '0' && *j->p <= '9') ++j->p;
    if (j->p == f) return fail(j, "a value that is no JSON value");
  }
  if (j->p < j->end && (*j->p == 'e' || *j->p == 'E')) {
    whole = false;
    ++j->p;
    if (j->p < j->end && (*j->p == '+' || *j->p == '-')) ++j->p;
    const char* e = j->p;
    while (j->p < j->end && *j->p >= '0' && *j->p <= '9') ++j->p;
    if (j->p == e) return fail(j, "a value that is no JSON value");
  }
  cell->text.assign(start, static_cast<size_t>(j->p - start));
  if (whole && j->p - digits <= 18) {
    int64_t v = 0;
    for (const char* d = digits; d < j->p; ++d) v = v * 10 + (*d - '0');
    cell->integer = *start == '-' ? -v : v;
    cell->kind = CELL_INTEGER;
  } else {
    cell->kind = CELL_NUMBER;
  }
  return true;
}

bool skip_value(Json* j, int depth) {
  if (depth > 64) return fail(j, "values nested too deep");
  skip_space(j);
  if (j->p >= j->end) return fail(j, "a value is missing");
  Cell scratch;
  switch (*j->p) {
    case '{': return skip_container(j, '}', depth);
    case '[': return skip_container(j, ']', depth);
    case '"': return json_string(j, &scratch.text);
    case 't': return literal(j, "true");
    case 'f': return literal(j, "false");
    case 'n': return literal(j, "null");
    default: return json_number(j, &scratch);
  }
}

// A member's value into the cell.
bool json_value(Json* j, Cell* cell) {
  skip_space(j);
  if (j->p >= j->end) return fail(j, "a value is missing");
  switch (*j->p) {
    case '"': cell->kind = CELL_TEXT; return json_string(j, &cell->text);
    case 't': cell->kind = CELL_TRUE; return literal(j, "true");
    case 'f': cell->kind = CELL_FALSE; return literal(j, "false");
    case 'n': cell->kind = CELL_NULL; return literal(j, "null");
    case '{':
    case '[': cell->kind = CELL_OTHER; return skip_value(j, 0);
    default: return json_number(j, cell);
  }
}

// The column of a key: the one it got when it first appeared, or a new one;
// -1 when the input has its PELMO_COLUMN_LIMIT names already.
int column_of(ImportInput* in, const std::string& name) {
  const auto found = in->key_columns.find(name);
  if (found != in->key_columns.end()) return found->second;
  if (in->columns.size() >= PELMO_COLUMN_LIMIT) return -1;
  in->columns.push_back(name);
  const int column = static_cast<int>(in->columns.size() - 1);
  in->key_columns.emplace(name, column);
  return column;
}

// Parse one line as a JSON object into row.
void json_object(ImportInput* in, const std::string& line, ImportRow* row) {
  ++in->key_line;
  Json j{line.data(), line.data() + line.size(), {}};
  skip_space(&j);
  if (j.p >= j.end || *j.p != '{') {
    row->problem = "the line is no JSON object";
    return;
  }
  ++j.p;
  skip_space(&j);
  std::string name;
  if (j.p < j.end && *j.p == '}') {
    ++j.p;
  } else {
    for (;;) {
      skip_space(&j);
      if (j.p >= j.end || *j.p != '"' || !json_string(&j, &name)) {
        fail(&j, "an object member without a name");
        break;
      }
      skip_space(&j);
      if (j.p >= j.end || *j.p != ':') {
        fail(&j, "a ':' is missing after a name");
        break;
      }
      ++j.p;
      if (name.size() > PELMO_KEY_LIMIT) {
        fail(&j, ("a name is longer than " + key_limit_words()).c_str());
        break;
      }
      const int column = column_of(in, name);
      if (column < 0) {
        fail(&j, ("more than the " + done_count(PELMO_COLUMN_LIMIT) + " names of columns an input may have").c_str());
        break;
      }
      // Why a mark per column: the check of a name against the names
      // before it on its line costs the same however many there are.
      if (in->key_row.size() < in->columns.size()) in->key_row.resize(in->columns.size(), 0);
      if (in->key_row[static_cast<size_t>(column)] == in->key_line) {
        fail(&j, ("the name \"" + name + "\" stands twice").c_str());
        break;
      }
      in->key_row[static_cast<size_t>(column)] = in->key_line;
      Cell& cell = next_cell(row, column);
      if (!json_value(&j, &cell)) break;
      skip_space(&j);
      if (j.p < j.end && *j.p == ',') {
        ++j.p;
        continue;
      }
      if (j.p < j.end && *j.p == '}') {
        ++j.p;
        break;
      }
      fail(&j, "a ',' or the closing '}' is missing");
      break;
    }
  }
  if (j.problem.empty()) {
    skip_space(&j);
    if (j.p < j.end) j.problem = "text follows the object on its line";
  }
  row->problem = j.problem;
}

// A JSON array or pretty-printed JSON (what `jq .` writes) is no JSON
// Lines: said at once with what gives the form, instead of a problem on
// every line.  Looks at the start of the file; false with in->error set.
bool jsonl_one_object_a_line(ImportInput* in) {
  char start[4096];
  const long got = host_file_pread(in->fd, start, sizeof start, 0);
  if (got <= 0) return true;
  long i = 0;
  if (got >= 3 && std::memcmp(start, "\xEF\xBB\xBF", 3) == 0) i = 3;
  while (i < got && (start[i] == ' ' || start[i] == '\t' || start[i] == '\r' || start[i] == '\n')) ++i;
  long k = i + 1;
  while (k < got && (start[k] == ' ' || start[k] == '\t' || start[k] == '\r' || start[k] == '\n')) ++k;
  if (i < got && start[i] == '[' && (k >= got || start[k] == '{')) {
    in->error = "it holds a JSON array; the import reads one object per line (jq -c '.[]' gives them)";
    return false;
  }
  if (i < got && start[i] == '{') {
    k = i + 1;
    while (k < got && (start[k] == ' ' || start[k] == '\t' || start[k] == '\r')) ++k;
    if (k < got && start[k] == '\n') {
      in->error = "it holds pretty-printed JSON; the import reads one object per line (jq -c . gives them)";
      return false;
    }
  }
  return true;
}

int jsonl_next(ImportInput* in, ImportRow* row) {
  std::string& line = in->line;
  for (;;) {
    row->count = 0;
    row->problem.clear();
    line.clear();
    bool any = false;
    bool passed = false;  // the line is longer than PELMO_LINE_LIMIT: read past, not kept
    for (;;) {
      if (!fill(in)) break;
      any = true;
      const char* p = in->buffer.data() + in->at;
      const size_t n = in->end - in->at;
      const void* nl = std::memchr(p, '\n', n);
      const size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - p) : n;
      if (!passed && line.size() + take > PELMO_LINE_LIMIT) {
        passed = true;
        line.clear();
        line.shrink_to_fit();
      }
      if (!passed) line.append(p, take);
      in->at += take;
      if (nl) {
        ++in->at;
        break;
      }
    }
    if (!in->error.empty()) return -1;
    if (!any) return 0;
    if (passed) {
      ++in->rows;
      row->problem = "the line is longer than the " + done_count(PELMO_LINE_LIMIT) + " bytes one line may hold";
      return 1;
    }
    size_t k = 0;
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t' || line[k] == '\r')) ++k;
    if (k == line.size()) continue;  // an empty line
    ++in->rows;
    json_object(in, line, row);
    return 1;
  }
}

// ---- SQLite -----------------------------------------------------------------

// The instructions of SQLite's machine between two calls of the progress
// handler, and how many a pass may take: SQLITE_WORK_PER_BYTE for each byte
// of the file, at least SQLITE_WORK_LEAST.  Why in proportion to the file:
// reading a table's rows costs a few instructions a column, while a view
// (a recursive one that never ends, a join of a table with itself) can
// make work without end from a file of a few bytes.
constexpr int SQLITE_WORK_STEP = 10000;
constexpr int64_t SQLITE_WORK_PER_BYTE = 100;
constexpr int64_t SQLITE_WORK_LEAST = int64_t{100} * 1000 * 1000;

int count_work(void* context) {
  SqliteIn* s = static_cast<SqliteIn*>(context);
  s->work += SQLITE_WORK_STEP;
  if (s->work <= s->work_limit) return 0;
  s->stopped = true;
  return 1;  // the statement ends with SQLITE_INTERRUPT
}

// The URI of the file path names, opened read-only and immutable: SQLite
// then writes nothing beside it (no -shm, no journal) and takes no lock.
// Why a URI made here: SQLite takes a name that begins with "file:" as a
// URI of its own, so "file:lit.sqlite" would open lit.sqlite; every byte
// that a URI gives a meaning to (% ? # and all but letters, digits and
// - . _ ~ /) is written as %XX, so the name is the file's name, whatever
// it holds.
std::string immutable_uri(const std::string& path) {
  static const char HEX[] = "0123456789ABCDEF";
  // An absolute name after an empty authority ("file://"), so that a name
  // that begins with "//" is no authority.
  std::string uri = path.compare(0, 1, "/") == 0 ? "file://" : "file:";
  for (const char c : path) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || std::strchr("-._~/", c)) {
      uri.push_back(c);
    } else {
      uri.push_back('%');
      uri.push_back(HEX[b >> 4]);
      uri.push_back(HEX[b & 15]);
    }
  }
  return uri + "?mode=ro&immutable=1";
}

bool sqlite_start(ImportInput* in) {
  SqliteIn* s = in->sqlite;
  if (s->rows) {
    sqlite3_finalize(s->rows);
    s->rows = nullptr;
  }
  s->work = 0;
  s->stopped = false;
  if (sqlite3_prepare_v2(s->db, "SELECT * FROM records ORDER BY rowid", -1, &s->rows, nullptr) != SQLITE_OK) {
    in->error = std::string("it holds no table \"records\" that can be read: ") + sqlite3_errmsg(s->db);
    return false;
  }
  in->columns.clear();
  const int n = sqlite3_column_count(s->rows);
  if (n > static_cast<int>(PELMO_COLUMN_LIMIT)) {
    in->error =
        "its table \"records\" has more than the " + done_count(PELMO_COLUMN_LIMIT) + " columns an input may have";
    return false;
  }
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(s->rows, i);
    if (!name || std::strlen(name) > PELMO_KEY_LIMIT) {
      in->error = "the name of column " + std::to_string(i + 1) + " of its table \"records\" is longer than " +
                  key_limit_words();
      return false;
    }
    in->columns.push_back(name);
  }
  return true;
}

bool sqlite_open(ImportInput* in) {
  in->sqlite = new SqliteIn;
  // Why refused: an immutable file is read without its write-ahead log,
  // and reading the log would make a -shm file beside the input.
  const std::string wal = in->path + "-wal";
  if (host_file_size(wal.c_str()) > 0) {
    in->error = "its write-ahead log " + wal +
                " holds changes that are not yet in the file (a program has it open, or stopped while writing it); "
                "close that program, or fold the log in with: sqlite3 '" +
                in->path + "' 'PRAGMA wal_checkpoint(TRUNCATE)'";
    return false;
  }
  const std::string uri = immutable_uri(in->path);
  if (sqlite3_open_v2(uri.c_str(), &in->sqlite->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    in->error = in->sqlite->db ? sqlite3_errmsg(in->sqlite->db) : "out of memory";
    return false;
  }
  const int64_t size = host_file_size(in->path.c_str());
  in->sqlite->work_limit = std::max(SQLITE_WORK_LEAST, size * SQLITE_WORK_PER_BYTE);
  // SQLite itself then refuses to make or read a row, or a value, longer
  // than a line of the other forms may be (SQLITE_TOOBIG).
  sqlite3_limit(in->sqlite->db, SQLITE_LIMIT_LENGTH, static_cast<int>(PELMO_LINE_LIMIT));
  sqlite3_progress_handler(in->sqlite->db, SQLITE_WORK_STEP, count_work, in->sqlite);
  return sqlite_start(in);
}

int sqlite_next(ImportInput* in, ImportRow* row) {
  sqlite3_stmt* st = in->sqlite->rows;
  const int r = sqlite3_step(st);
  if (r == SQLITE_DONE) return 0;
  if (r != SQLITE_ROW) {
    if (in->sqlite->stopped) {
      in->error =
          "the reading of the table \"records\" was stopped after more work than a table of the file's size "
          "needs (is it a view that never ends?)";
    } else if (r == SQLITE_TOOBIG) {
      in->error = "row " + std::to_string(in->rows + 1) + " of the table \"records\" is longer than the " +
                  done_count(PELMO_LINE_LIMIT) + " bytes one row may hold";
    } else {
      in->error = std::string("a read of the table \"records\" failed: ") + sqlite3_errmsg(in->sqlite->db);
    }
    return -1;
  }
  ++in->rows;
  row->count = 0;
  row->problem.clear();
  const int n = sqlite3_column_count(st);
  for (int i = 0; i < n; ++i) {
    Cell& cell = next_cell(row, i);
    switch (sqlite3_column_type(st, i)) {
      case SQLITE_INTEGER:
        cell.kind = CELL_INTEGER;
        cell.integer = sqlite3_column_int64(st, i);
        cell.text = std::to_string(cell.integer);
        break;
      case SQLITE_FLOAT: {
        cell.kind = CELL_NUMBER;
        const unsigned char* t = sqlite3_column_text(st, i);
        cell.text = t ? reinterpret_cast<const char*>(t) : "";
        break;
      }
      case SQLITE_TEXT: {
        const unsigned char* t = sqlite3_column_text(st, i);
        const size_t bytes = static_cast<size_t>(sqlite3_column_bytes(st, i));
        if (bytes > PELMO_VALUE_LIMIT) {
          if (row->problem.empty())
            row->problem = "the value of column \"" + in->columns[static_cast<size_t>(i)] + "\" is longer than " +
                           value_limit_words();
          break;
        }
        cell.text.assign(t ? reinterpret_cast<const char*>(t) : "", bytes);
        break;
      }
      case SQLITE_NULL: cell.kind = CELL_NULL; break;
      default: cell.kind = CELL_OTHER; break;
    }
  }
  return 1;
}

}  // namespace

bool import_open(ImportInput* in, int format, const std::string& path, int fd) {
  in->format = format;
  in->path = path;
  if (format == IMPORT_SQLITE) return sqlite_open(in);
  in->fd = fd >= 0 ? fd : host_file_open_read(path.c_str());
  in->own_fd = true;
  if (in->fd < 0) {
    in->error = "cannot be opened";
    return false;
  }
  in->buffer.resize(READ_CHUNK);
  if (!in->from_cp932) {
    in->error = import_not_utf8(in->fd);
    if (!in->error.empty()) return false;
  }
  if (format == IMPORT_JSONL && !jsonl_one_object_a_line(in)) return false;
  return format == IMPORT_CSV ? csv_header(in) : true;
}

bool import_rewind(ImportInput* in) {
  in->rows = 0;
  if (in->format == IMPORT_SQLITE) return sqlite_start(in);
  if (host_file_seek(in->fd, 0, SEEK_SET) != 0) {
    in->error = "the input cannot be read a second time";
    return false;
  }
  in->at = in->end = 0;
  in->eof = false;
  in->consumed = 0;
  in->held_lead = -1;
  in->raw_consumed = 0;
  // JSON Lines: the keys are met again in the same order, so each keeps
  // its column.
  if (in->format == IMPORT_JSONL) return true;
  const std::vector<std::string> before = in->columns;
  if (!csv_header(in)) return false;
  if (in->columns != before) {
    in->error = "the input changed while it was read";
    return false;
  }
  return true;
}

int import_next(ImportInput* in, ImportRow* row) {
  switch (in->format) {
    case IMPORT_CSV: return csv_next(in, row);
    case IMPORT_JSONL: return jsonl_next(in, row);
    default: return sqlite_next(in, row);
  }
}

void import_close(ImportInput* in) {
  if (in->sqlite) {
    sqlite3_finalize(in->sqlite->rows);
    sqlite3_close(in->sqlite->db);
    delete in->sqlite;
    in->sqlite = nullptr;
  }
  if (in->fd >= 0 && in->own_fd) host_file_close(in->fd);
  in->fd = -1;
}

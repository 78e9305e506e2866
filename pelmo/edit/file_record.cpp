/*
 * Builds the name, size, date and time fields of a file's record, and judges whether a typed value
 * has the form written here. The status becomes one run of 21 bytes without a terminator, which
 * file_record_put_status writes straight into the image. A name takes two steps in order:
 * file_record_put_name converts it into the image, then file_record_name_comes_back reads it from
 * there to catch a character stored as another. Each step has its own function to word a refusal.
 * No state is kept between calls.
 */
#include "pelmo/edit/file_record.h"

#include <cstdio>
#include <cstring>

#include "db/layout.h"
#include "host/charset.h"
#include "host/path_parts.h"

// 100000 bytes are one too many for five digits and give 98K, since 97.7 rounds up. 10238977 bytes
// would need 10000K, so the loop goes on to M and gives 10M.
std::string file_size_text(int64_t size) {
  if (size < 0) size = 0;
  if (size <= 99999) return std::to_string(size);
  const char units[] = {'K', 'M', 'G', 'T'};
  int64_t unit = 1024;
  for (char u : units) {
    // Each unit divides the original size, not the previous rounded value, so rounding up happens
    // once.
    int64_t value = (size + unit - 1) / unit;
    if (value <= 9999) return std::to_string(value) + u;
    unit *= 1024;
  }
  // A size beyond the largest unit is capped here, so the text still fits five bytes.
  return "9999T";
}

namespace {

// Two digits of v (its last two) at out.
void put_two(int v, char* out) {
  // 1993 gives 93 and 2005 gives 05. The remainder of a negative number is negative in C++, so 100
  // is added to keep both characters digits.
  v %= 100;
  if (v < 0) v += 100;
  out[0] = static_cast<char>('0' + v / 10);
  out[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

static_assert(LAYOUT_FIELD_AT[FILE_SIZE_FIELD].width == FILE_SIZE_WIDTH, "FILESIZE is five bytes");

void file_size_put(const char* text, size_t n, char out[FILE_SIZE_WIDTH]) {
  while (n > 0 && text[n - 1] == ' ') --n;
  while (n > 0 && text[0] == ' ') ++text, --n;
  // A longer text loses its end; without this cut the start position below would fall before the
  // buffer.
  if (n > FILE_SIZE_WIDTH) n = FILE_SIZE_WIDTH;
  // Built aside because text may lie in out: assign_parse passes the same bytes as both. "98K"
  // lands after two spaces, and an empty text leaves five spaces.
  char placed[FILE_SIZE_WIDTH];
  std::memset(placed, ' ', sizeof placed);
  std::memcpy(placed + FILE_SIZE_WIDTH - n, text, n);
  std::memcpy(out, placed, sizeof placed);
}

void file_status_fields(const HostFileStatus& st, char out[FILE_STATUS_FIELDS_LENGTH]) {
  const std::string size = file_size_text(st.size);
  file_size_put(size.data(), size.size(), out);
  char* date = out + FILE_SIZE_WIDTH;
  put_two(st.year, date);
  date[2] = '-';
  put_two(st.month, date + 3);
  date[5] = '-';
  put_two(st.day, date + 6);
  // The time starts at 13, after five bytes of size and eight of date.
  char* time = out + 13;
  put_two(st.hour, time);
  time[2] = ':';
  put_two(st.minute, time + 3);
  time[5] = ':';
  put_two(st.second, time + 6);
}

namespace {

inline bool digit(char c) { return c >= '0' && c <= '9'; }

// The number of the two digits at s, or -1 when they are none.
int two_digits(const char* s) { return digit(s[0]) && digit(s[1]) ? (s[0] - '0') * 10 + (s[1] - '0') : -1; }

bool size_in_form(const char* s, size_t n) {
  size_t digits = n;
  if (n > 0 && (s[n - 1] == 'K' || s[n - 1] == 'M' || s[n - 1] == 'G' || s[n - 1] == 'T')) digits = n - 1;
  // Five digits may stand alone but only four before a unit, so both fill at most five bytes. A
  // lone K has no digits and fails.
  if (digits == 0 || digits > (digits == n ? 5u : 4u)) return false;
  for (size_t i = 0; i < digits; ++i)
    if (!digit(s[i])) return false;
  // A leading zero passes only as the single character 0; 012 and 0K fail.
  return s[0] != '0' || n == 1;
}

// Three two-digit numbers at s separated by sep, each up to its most
// (and the last two from first).
bool three_in_form(const char* s, size_t n, char sep, int first, const int most[3]) {
  // The length is tested first, so the fixed positions read after it exist.
  if (n != 8 || s[2] != sep || s[5] != sep) return false;
  for (int k = 0; k < 3; ++k) {
    const int v = two_digits(s + 3 * k);
    // The lower bound skips the first number, so year 00 passes while month 00 fails. Days are not
    // matched to the month: 93-02-31 passes.
    if (v < 0 || v > most[k] || (k > 0 && v < first)) return false;
  }
  return true;
}

}  // namespace

bool file_status_value_in_form(int field, const char* value, size_t n) {
  size_t a = 0;
  while (a < n && value[a] == ' ') ++a;
  while (n > a && value[n - 1] == ' ') --n;
  if (a == n) return true;
  static const int DATE_MOST[3] = {99, 12, 31}, TIME_MOST[3] = {23, 59, 59};
  switch (field) {
    case 1: return size_in_form(value + a, n - a);
    case 2: return three_in_form(value + a, n - a, '-', 1, DATE_MOST);
    case 3: return three_in_form(value + a, n - a, ':', 0, TIME_MOST);
    // Other fields have no set form, so assign_parse does not warn about them.
    default: return true;
  }
}

const char* file_status_form_name(int field) {
  switch (field) {
    case 1: return "digits, or digits and K, M, G or T";
    case 2: return "YY-MM-DD";
    case 3: return "HH:MM:SS";
    default: return "";
  }
}

void file_record_put_status(const HostFileStatus& st, unsigned char* image) {
  // One 21-byte write covers three fields, so a gap or another order in the layout would put date
  // or time in the wrong place.
  static_assert(LAYOUT_FIELD_AT[2].offset == LAYOUT_FIELD_AT[1].offset + 5 &&
                    LAYOUT_FIELD_AT[3].offset == LAYOUT_FIELD_AT[2].offset + 8 && LAYOUT_FIELD_AT[3].width == 8,
                "FILESIZE, FILEDATE and FILETIME stand back to back");
  file_status_fields(st, reinterpret_cast<char*>(image) + LAYOUT_FIELD_AT[1].offset);
}

// Success does not mean the name is unchanged: no substitution is reported from here, so
// file_record_name_comes_back must follow.
bool file_record_put_name(const char* name, size_t n, unsigned char* image, FieldValueError* error, int forms) {
  return field_value_to_sjis(name, n, LAYOUT_FIELD_AT[0].width,
                             reinterpret_cast<char*>(image) + LAYOUT_FIELD_AT[0].offset, error,
                             forms) == FIELD_VALUE_OK;
}

bool file_record_name_comes_back(const std::string& name, const unsigned char* image, std::string* stored) {
  const char* field = reinterpret_cast<const char*>(image) + LAYOUT_FIELD_AT[0].offset;
  *stored = sjis_to_utf8(field, static_cast<size_t>(layout_trimmed_width(field, LAYOUT_FIELD_AT[0].width)));
  return *stored == name;
}

std::string file_record_stored_as_words(const std::string& stored) {
  return "its name would be stored as \"" + stored +
         "\", which is not the file's name: Shift-JIS holds a character of it only as another one";
}

std::string file_record_name_words(const std::string& name, const FieldValueError& error) {
  // Why said apart: "its name" before the reason of a bad sequence would
  // not read, and the byte found tells the user which one.
  if (error.result == FIELD_VALUE_BAD_UTF8) {
    char found[8];
    // Without the cast to unsigned char, a byte from 80h up could be sign-extended and print as
    // more than two digits. The message counts bytes from 1, error.at from 0.
    std::snprintf(found, sizeof found, "%02Xh", static_cast<unsigned>(static_cast<unsigned char>(name[error.at])));
    return "its name is no UTF-8: byte " + std::to_string(error.at + 1) + " (" + found +
           ") begins no character or cuts one short";
  }
  return std::string("its name ") + (error.result == FIELD_VALUE_CONTROL ? "holds " : "") + field_value_reason(error);
}

std::string file_base_name(const char* path) { return host_path_base(path); }

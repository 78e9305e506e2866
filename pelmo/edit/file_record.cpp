#include "pelmo/edit/file_record.h"

#include <cstdio>
#include <cstring>

#include "db/layout.h"
#include "host/charset.h"
#include "host/path_parts.h"

std::string file_size_text(int64_t size) {
  if (size < 0) size = 0;
  if (size <= 99999) return std::to_string(size);
  const char units[] = {'K', 'M', 'G', 'T'};
  int64_t unit = 1024;
  for (char u : units) {
    int64_t value = (size + unit - 1) / unit;
    if (value <= 9999) return std::to_string(value) + u;
    unit *= 1024;
  }
  return "9999T";
}

namespace {

// Two digits of v (its last two) at out.
void put_two(int v, char* out) {
  v %= 100;
  if (v < 0) v += 100;
  out[0] = static_cast<char>('0' + v / 10);
  out[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

void file_status_fields(const HostFileStatus& st, char out[FILE_STATUS_FIELDS_LENGTH]) {
  std::memset(out, ' ', 5);
  const std::string size = file_size_text(st.size);
  std::memcpy(out, size.data(), size.size());
  char* date = out + 5;
  put_two(st.year, date);
  date[2] = '-';
  put_two(st.month, date + 3);
  date[5] = '-';
  put_two(st.day, date + 6);
  char* time = out + 13;
  put_two(st.hour, time);
  time[2] = ':';
  put_two(st.minute, time + 3);
  time[5] = ':';
  put_two(st.second, time + 6);
}

void file_record_put_status(const HostFileStatus& st, unsigned char* image) {
  static_assert(LAYOUT_FIELD_AT[2].offset == LAYOUT_FIELD_AT[1].offset + 5 &&
                LAYOUT_FIELD_AT[3].offset == LAYOUT_FIELD_AT[2].offset + 8 &&
                LAYOUT_FIELD_AT[3].width == 8, "FILESIZE, FILEDATE and FILETIME stand back to back");
  file_status_fields(st, reinterpret_cast<char*>(image) + LAYOUT_FIELD_AT[1].offset);
}

bool file_record_put_name(const char* name, size_t n, unsigned char* image, FieldValueError* error) {
  return field_value_to_sjis(name, n, LAYOUT_FIELD_AT[0].width, reinterpret_cast<char*>(image) + LAYOUT_FIELD_AT[0].offset,
                             error) == FIELD_VALUE_OK;
}

bool file_record_name_comes_back(const std::string& name, const unsigned char* image, std::string* stored) {
  const char* field = reinterpret_cast<const char*>(image) + LAYOUT_FIELD_AT[0].offset;
  *stored = sjis_to_utf8(field, static_cast<size_t>(layout_trimmed_width(field, LAYOUT_FIELD_AT[0].width)));
  return *stored == name;
}

std::string file_base_name(const char* path) { return host_path_base(path); }

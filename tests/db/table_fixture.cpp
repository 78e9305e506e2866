#include "db/table_fixture.h"

#include <cstdio>
#include <cstring>

#include "db/bytes.h"

FieldSpec field(const char* name, char type, int length, int decimals) {
  FieldSpec f{};
  std::memcpy(f.name, name, strnlen(name, sizeof f.name - 1));
  f.type = type;
  f.length = static_cast<uint8_t>(length);
  f.decimals = static_cast<uint8_t>(decimals);
  return f;
}

std::string record_image(int32_t n, int data) {
  std::string s(static_cast<size_t>(data), static_cast<char>('A' + n % 26));
  char num[24];
  int len = std::snprintf(num, sizeof num, "%d:", n);
  for (int i = 0; i < len && i < data; ++i) s[static_cast<size_t>(i)] = num[i];
  for (int i = len; i < data; i += 7) s[static_cast<size_t>(i)] = static_cast<char>('a' + (n * 7 + i) % 26);
  return s;
}

int make_table(const std::string& path, int data, const std::string& flags) {
  std::vector<FieldSpec> fields;
  for (int left = data, i = 0; left > 0; ++i) {
    int len = left > 250 ? 250 : left;
    char name[11];
    std::snprintf(name, sizeof name, "F%d", i % 1000);
    fields.push_back(field(name, 'C', len));
    left -= len;
  }
  int r = db_create(path.c_str(), static_cast<int>(fields.size()), fields.data());
  if (r != DB_OK) return r;
  DbTable t{};
  r = db_open(path.c_str(), &t);
  if (r != DB_OK) return r;
  for (size_t i = 0; i < flags.size(); ++i) {
    r = db_append(&t, record_image(static_cast<int32_t>(i + 1), data).data());
    if (r != DB_OK) return r;
  }
  const long header = t.header_length;
  const long length = t.record_length;
  r = db_close(&t);
  if (r != DB_OK) return r;
  for (size_t i = 0; i < flags.size(); ++i) {
    if (flags[i] != ' ') patch_file(path, header + static_cast<long>(i) * length, std::string(1, flags[i]));
  }
  return DB_OK;
}

void patch_file(const std::string& path, long offset, const std::string& bytes) {
  std::string all = read_file_bytes(path);
  if (all.size() < static_cast<size_t>(offset) + bytes.size()) all.resize(static_cast<size_t>(offset) + bytes.size());
  all.replace(static_cast<size_t>(offset), bytes.size(), bytes);
  write_file_bytes(path, all);
}

std::string today_bytes() {
  int32_t d = dos_today();
  return std::string{static_cast<char>(d / 10000 % 100), static_cast<char>(d / 100 % 100), static_cast<char>(d % 100)};
}

std::string packed_file(const std::string& before) {
  const size_t header = static_cast<size_t>(file_header_length(before));
  const size_t length = static_cast<size_t>(file_record_length(before));
  const uint32_t count = file_count(before);
  std::string out = before.substr(0, header);
  uint32_t kept = 0;
  for (uint32_t n = 0; n < count; ++n) {
    std::string rec = before.substr(header + n * length, length);
    if (rec[0] != ' ') continue;
    out += rec;
    ++kept;
  }
  out += static_cast<char>(EOF_MARK);
  out.replace(1, 3, today_bytes());
  unsigned char c[4];
  le_put32(c, kept);
  out.replace(4, 4, reinterpret_cast<const char*>(c), 4);
  return out;
}

std::vector<std::string> read_all(const std::string& path, int* result) {
  std::vector<std::string> out;
  DbTable t{};
  *result = db_open(path.c_str(), &t);
  if (*result != DB_OK) return out;
  std::string buf(static_cast<size_t>(db_reclen(&t) > 1 ? db_reclen(&t) - 1 : 1), '\0');
  for (int32_t n = 1; n <= db_reccount(&t); ++n) {
    *result = db_read(&t, n, buf.data());
    if (*result != DB_OK) break;
    out.push_back(buf);
  }
  int closed = db_close(&t);
  if (*result == DB_OK) *result = closed;
  return out;
}

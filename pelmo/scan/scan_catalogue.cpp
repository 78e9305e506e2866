#include "pelmo/scan/scan_catalogue.h"

#include <cstring>

#include "db/memo.h"
#include "host/charset.h"
#include "host/file.h"
#include "pelmo/scan/scan_path.h"

namespace {

constexpr long BATCH = 1024;
// Why a limit: a path line is at most a few kilobytes (a path's form); a
// memo text whose first line runs on past this names no path.
constexpr long LINE_LIMIT = 64 * 1024;

// The bytes of a trimmed field: without the spaces at either end.
std::string_view trimmed(const unsigned char* field, int width) {
  int from = 0, to = width;
  while (from < to && field[from] == ' ') ++from;
  while (to > from && field[to - 1] == ' ') --to;
  return std::string_view(reinterpret_cast<const char*>(field) + from, static_cast<size_t>(to - from));
}

// The first line of the text at block (up to its first CR, LF or 1Ah, at
// most LINE_LIMIT bytes) into *line; false when there is none to read.
bool first_line(DbReadMemo* memo, int64_t block, std::string_view* line) {
  const char* bytes = nullptr;
  long count = 0;
  if (dbt_read_held(memo, block, &bytes, &count) != DB_OK) return false;
  const long look = count < LINE_LIMIT ? count : LINE_LIMIT;
  for (long k = 0; k < look; ++k) {
    if (bytes[k] == '\r' || bytes[k] == '\n' || bytes[k] == static_cast<char>(EOF_MARK)) {
      *line = std::string_view(bytes, static_cast<size_t>(k));
      return true;
    }
  }
  if (count >= LINE_LIMIT) return false;
  // The bytes held end before the line does: read it on its own.
  const int64_t at = block * DBT_BLOCK;
  const int64_t end = memo->size < at + LINE_LIMIT ? memo->size : at + LINE_LIMIT;
  if (end <= at || dbt_read_span(memo, at, end, &bytes, &count) != DB_OK) return false;
  for (long k = 0; k < count; ++k) {
    if (bytes[k] == '\r' || bytes[k] == '\n' || bytes[k] == static_cast<char>(EOF_MARK)) {
      *line = std::string_view(bytes, static_cast<size_t>(k));
      return true;
    }
  }
  // The file ends within the limit: the text runs to its end.
  if (end == memo->size) {
    *line = std::string_view(bytes, static_cast<size_t>(count));
    return true;
  }
  return false;
}

bool in_scope(std::string_view key, const ScanScope& scope) {
  for (const std::string& folder : scope.folders)
    if (scan_path_under(key, folder, scope.recursive)) return true;
  return false;
}

}  // namespace

bool scan_record_path(DbReadMemo* memo, const unsigned char* record, std::string* key) {
  const size_t pointer = 1 + static_cast<size_t>(LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset);
  int64_t block = 0;
  std::string_view line;
  if (dbt_parse_pointer(record + pointer, &block) != DBT_POINTER_BLOCK || !first_line(memo, block, &line)) return false;
  std::string_view form;
  return scan_path_of_line(line.data(), line.size(), &form) && scan_key_of_form(form, key);
}

bool scan_has_tags(const unsigned char* image, const std::vector<ScanTag>& tags) {
  for (const ScanTag& t : tags) {
    const LayoutField& f = LAYOUT_FIELD_AT[t.field];
    const std::string_view value = trimmed(image + f.offset, f.width);
    bool ascii = true;
    for (char c : value) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii ? value != t.value : sjis_to_utf8(value.data(), value.size()) != t.value) return false;
  }
  return true;
}

int scan_read_catalogue(int table_fd, int64_t header_length, int64_t whole, DbReadMemo* memo, const ScanScope& scope,
                        std::vector<ScanRecord>* out, std::string* why) {
  out->clear();
  std::vector<unsigned char> batch(static_cast<size_t>(BATCH) * LAYOUT_RECORD_LENGTH);
  std::string key;
  for (int64_t first = LAYOUT_FIRST_FILE_RECORD; first <= whole; first += BATCH) {
    const long count = static_cast<long>(whole - first + 1 < BATCH ? whole - first + 1 : BATCH);
    const long length = count * LAYOUT_RECORD_LENGTH;
    const int64_t at = header_length + (first - 1) * LAYOUT_RECORD_LENGTH;
    if (host_file_pread(table_fd, batch.data(), length, at) != length) {
      *why = "the table cannot be read at record " + std::to_string(first);
      return -1;
    }
    for (long k = 0; k < count; ++k) {
      const unsigned char* record = &batch[static_cast<size_t>(k) * LAYOUT_RECORD_LENGTH];
      if (!scan_has_tags(record + 1, scope.tags) || !scan_record_path(memo, record, &key) || !in_scope(key, scope))
        continue;
      ScanRecord r;
      r.number = static_cast<int32_t>(first + k);
      r.marked = record[0] != ' ';
      // Why a copy: the conversion's buffer has room for seven times the
      // bytes; the record keeps only what its key needs.
      r.key.assign(key.data(), key.size());
      std::memcpy(r.name, record + 1 + LAYOUT_FIELD_AT[0].offset, sizeof r.name);
      std::memcpy(r.status, record + 1 + LAYOUT_FIELD_AT[1].offset, sizeof r.status);
      out->push_back(std::move(r));
    }
  }
  return 0;
}

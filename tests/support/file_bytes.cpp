#include "support/file_bytes.h"

uint32_t bytes_le32(const std::string& bytes, size_t at) {
  if (bytes.size() < at + 4) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint16_t bytes_le16(const std::string& bytes, size_t at) {
  if (bytes.size() < at + 2) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t file_count(const std::string& table_bytes) { return bytes_le32(table_bytes, 4); }

int file_header_length(const std::string& table_bytes) { return bytes_le16(table_bytes, 8); }

int file_record_length(const std::string& table_bytes) { return bytes_le16(table_bytes, 10); }

std::vector<std::string> file_records(const std::string& table_bytes) {
  std::vector<std::string> out;
  const size_t header = static_cast<size_t>(file_header_length(table_bytes));
  const size_t length = static_cast<size_t>(file_record_length(table_bytes));
  if (length == 0) return out;
  const uint32_t count = file_count(table_bytes);
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = header + static_cast<size_t>(i) * length;
    if (at + length > table_bytes.size()) break;
    out.push_back(table_bytes.substr(at, length));
  }
  return out;
}

// Reading table files from their bytes, for tests that check what a job or
// the engine left on disk without going through the engine (memo files:
// support/memo_bytes.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The little-endian number at byte at; 0 when the bytes end before it.
uint32_t bytes_le32(const std::string& bytes, size_t at);
uint16_t bytes_le16(const std::string& bytes, size_t at);

// Header numbers of a table file: record count, header length, record length.
uint32_t file_count(const std::string& table_bytes);
int file_header_length(const std::string& table_bytes);
int file_record_length(const std::string& table_bytes);
// The records (flag byte first, record-length bytes each) at the header's
// offsets, as many as the header counts and the file holds whole.
std::vector<std::string> file_records(const std::string& table_bytes);

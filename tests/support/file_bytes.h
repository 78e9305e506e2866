// Reading table and memo files from their bytes, for tests that check what a
// job or the engine left on disk without going through the engine.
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

// The memo text at block of a memo file's bytes, up to and including its
// first 1Ah (to the end of the file when there is none).
std::string memo_text_at(const std::string& memo_bytes, int32_t block);
// The memo file's next free block, from its header.
uint32_t memo_next_block(const std::string& memo_bytes);

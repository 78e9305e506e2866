// Reading memo files from their bytes, for tests that check what a job or the
// engine left on disk without going through the engine.  Only the block size
// comes from the engine, so this stays a header: the test support library
// itself stands on the host alone.
#pragma once
#include <cstdint>
#include <string>

#include "db/memo.h"
#include "support/file_bytes.h"

// The memo text at block of a memo file's bytes, up to and including its
// first 1Ah (to the end of the file when there is none).
inline std::string memo_text_at(const std::string& memo_bytes, int32_t block) {
  const size_t at = static_cast<size_t>(block) * DBT_BLOCK;
  if (at >= memo_bytes.size()) return "";
  const size_t end = memo_bytes.find('\x1A', at);
  return memo_bytes.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

// The memo file's next free block, from its header.
inline uint32_t memo_next_block(const std::string& memo_bytes) { return bytes_le32(memo_bytes, 0); }

#include "pelmo/record/record_stamp.h"

#include <zlib.h>

#include <algorithm>

namespace {

// Four bits a letter.  Why consonants alone: no vowel, so no run of them
// spells a word or a month that a spreadsheet would read as a value.
constexpr char DIGITS[] = "bcdfghjkmnpqrstv";

int digit_of(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (int i = 0; i < 16; ++i)
    if (DIGITS[i] == c) return i;
  return -1;
}

}  // namespace

uint32_t record_stamp_begin(const unsigned char* record) {
  // Why CRC-32: an accidental match, not a forgery, is what it guards
  // against, and zlib's runs at several gigabytes a second, which keeps the
  // export's pace with every memo text looked at.
  return static_cast<uint32_t>(crc32(0L, record, LAYOUT_RECORD_LENGTH));
}

uint32_t record_stamp_add(uint32_t stamp, const char* piece, size_t n) {
  uLong crc = stamp;
  // Why in steps: zlib counts a length in an unsigned int.
  constexpr size_t STEP = size_t{1} << 30;
  for (size_t at = 0; at < n; at += STEP)
    crc = crc32(crc, reinterpret_cast<const Bytef*>(piece + at), static_cast<uInt>(std::min(STEP, n - at)));
  return static_cast<uint32_t>(crc);
}

uint32_t record_stamp(const unsigned char* record, const char* text, size_t n) {
  return record_stamp_add(record_stamp_begin(record), text, n);
}

void record_stamp_format(uint32_t stamp, char* out) {
  for (size_t i = 0; i < RECORD_STAMP_LENGTH; ++i) out[i] = DIGITS[(stamp >> (28 - 4 * i)) & 0xF];
}

bool record_stamp_parse(const std::string& s, uint32_t* stamp) {
  size_t from = s.find_first_not_of(' ');
  if (from == std::string::npos) return false;
  const size_t to = s.find_last_not_of(' ') + 1;
  if (to - from != RECORD_STAMP_LENGTH) return false;
  uint32_t v = 0;
  for (size_t i = from; i < to; ++i) {
    const int d = digit_of(s[i]);
    if (d < 0) return false;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  *stamp = v;
  return true;
}

// Little-endian numbers and header dates in byte buffers, for decoding and
// encoding file headers byte by byte.
#pragma once
#include <cstdint>

inline uint16_t le_get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t le_get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline void le_put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline void le_put32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// A date number (year * 10000 + month * 100 + day) as a table header's three
// date bytes: the year modulo 100, the month, the day.
inline void db_put_date(unsigned char* p, int32_t date) {
  p[0] = static_cast<unsigned char>((date / 10000) % 100);
  p[1] = static_cast<unsigned char>((date / 100) % 100);
  p[2] = static_cast<unsigned char>(date % 100);
}

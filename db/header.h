// The bytes of a table's header and of its field descriptors (the layout at
// the top of db/table.h), decoded and encoded over byte buffers.  Nothing
// here reads or writes a file, and nothing judges the values: the engine,
// the read-only open and the checks decide what a value means to them.
#pragma once
#include <cstdint>

#include "db/table.h"

constexpr int DB_HEADER_SIZE = 32;
constexpr int DB_DESCRIPTOR_SIZE = 32;
// The byte that ends the descriptors: the first descriptor slot starting
// with it holds no field.
constexpr unsigned char DB_HEADER_END = 0x0D;

// Header bytes 0 to 11 as numbers.
struct DbHeader {
  uint8_t version;                          // byte 0
  uint8_t update_yy, update_mm, update_dd;  // bytes 1-3
  uint32_t record_count;                    // bytes 4-7
  uint16_t header_length;                   // bytes 8-9
  uint16_t record_length;                   // bytes 10-11
};

// Pre: area holds DB_HEADER_SIZE bytes.
DbHeader db_header_decode(const unsigned char* area);
// Sets the date bytes from a date number (year * 10000 + month * 100 + day).
void db_header_set_date(DbHeader* h, int32_t date);
// Writes bytes 0 to 11 of area from h; bytes 12 to 31 stay as they are.
void db_header_encode(const DbHeader& h, unsigned char* area);

// The header length of a table with `fields` descriptors: the header, the
// descriptors and the 0Dh that ends them.
constexpr int db_header_length_for(int fields) { return DB_HEADER_SIZE + DB_DESCRIPTOR_SIZE * fields + 1; }

// Writes all DB_DESCRIPTOR_SIZE bytes at d: the name (up to 11 bytes,
// NUL-padded), the type letter, the length, the decimals, zeros elsewhere.
void db_descriptor_encode(const FieldSpec& f, unsigned char* d);
// The name's 11 bytes as they stand (not necessarily NUL-terminated), the
// type letter, the length and the decimals of the descriptor at d.
FieldSpec db_descriptor_decode(const unsigned char* d);
// The count of descriptors before the first slot that starts with 0Dh among
// the n bytes of a file's start at area (its header included); -1 when no
// slot that begins within the n bytes starts with 0Dh.
int db_descriptor_count(const unsigned char* area, long n);

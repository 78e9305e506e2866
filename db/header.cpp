// Header and descriptor bytes, one field at a time (db/bytes.h).
#include "db/header.h"

#include <cstring>

#include "db/bytes.h"

static_assert(DB_HEADER_SIZE == 32 && DB_DESCRIPTOR_SIZE == 32, "the dBASE III header and descriptor sizes");
static_assert(sizeof(FieldSpec::name) == 11, "a descriptor's name takes 11 bytes");

DbHeader db_header_decode(const unsigned char* area) {
  DbHeader h{};
  h.version = area[0];
  h.update_yy = area[1];
  h.update_mm = area[2];
  h.update_dd = area[3];
  h.record_count = le_get32(area + 4);
  h.header_length = le_get16(area + 8);
  h.record_length = le_get16(area + 10);
  return h;
}

void db_header_set_date(DbHeader* h, int32_t date) {
  unsigned char bytes[3];
  db_put_date(bytes, date);
  h->update_yy = bytes[0];
  h->update_mm = bytes[1];
  h->update_dd = bytes[2];
}

void db_header_encode(const DbHeader& h, unsigned char* area) {
  area[0] = h.version;
  area[1] = h.update_yy;
  area[2] = h.update_mm;
  area[3] = h.update_dd;
  le_put32(area + 4, h.record_count);
  le_put16(area + 8, h.header_length);
  le_put16(area + 10, h.record_length);
}

void db_descriptor_encode(const FieldSpec& f, unsigned char* d) {
  std::memset(d, 0, DB_DESCRIPTOR_SIZE);
  std::memcpy(d, f.name, strnlen(f.name, sizeof f.name));
  d[11] = static_cast<unsigned char>(f.type);
  d[16] = f.length;
  d[17] = f.decimals;
}

FieldSpec db_descriptor_decode(const unsigned char* d) {
  FieldSpec f{};
  std::memcpy(f.name, d, sizeof f.name);
  f.type = static_cast<char>(d[11]);
  f.length = d[16];
  f.decimals = d[17];
  return f;
}

int db_descriptor_count(const unsigned char* area, long n) {
  for (long k = 0; DB_HEADER_SIZE + DB_DESCRIPTOR_SIZE * k < n; ++k) {
    if (area[DB_HEADER_SIZE + DB_DESCRIPTOR_SIZE * k] == DB_HEADER_END) return static_cast<int>(k);
  }
  return -1;
}

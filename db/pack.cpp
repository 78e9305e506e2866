// Packing a table in place: every record whose flag is not a space is
// removed and the remaining records move down, in batches through a work
// buffer.
//
// What holds at every moment, so that a failure anywhere loses no record that
// is to remain:
//   1. A record is read before any write can reach its place: a pending
//      record's target number is below its own number and below every record
//      still to be read.
//   2. Until the new count is in the header on disk, the header keeps the old
//      count, so every remaining record is still found at its old number (and
//      perhaps also at its new one).
//   3. The new count reaches the header only after every record has moved,
//      and the file is cut only after that; a failure between leaves a
//      header that counts exactly the remaining records, followed by stale
//      bytes that no reader of the header looks at.
//   4. A kill part-way leaves no active record part old, part new: the
//      records reach their places through db_write_images, and a place it
//      can leave mixed holds a deletion mark, over a record already moved or
//      removed.
//   5. Nothing is written unless the file holds every record the header
//      counts, so a read can fail part-way only by a fault of the device.
#include <cstdint>
#include <cstring>

#include "db/table.h"
#include "host/file.h"

namespace {

// DB_OK when the file holds every record the count says (its end-of-file
// mark need not follow them); DB_ERR_IO when it is shorter, or when its size
// cannot be learnt.
// Why before anything moves: a table cut short, or copied in part, would
// fail at its first missing record with records already moved, some of them
// then twice in the table.
int check_every_record_held(DbTable* table) {
  int64_t end = db_record_offset(table, static_cast<int64_t>(table->record_count) + 1);
  int64_t size = host_file_seek(db_fd(table), 0, SEEK_END);
  return end >= 0 && size >= end ? DB_OK : DB_ERR_IO;
}

}  // namespace

int db_pack(DbTable* table) {
  unsigned char buffer[DB_PACK_BUFFER];
  return db_pack_buffer(table, buffer, DB_PACK_BUFFER);
}

// Remove every record whose flag is not a space, using buffer (size bytes) to
// move the rest.  On success the file holds the remaining records, one 1Ah,
// and a header with the new count and today's date.
int db_pack_buffer(DbTable* table, void* buffer, uint16_t size) {
  DbPack p;
  int r = db_pack_begin(&p, table, buffer, size);
  while (r == DB_OK && db_pack_more(&p)) r = db_pack_step(&p, INT32_MAX);
  return r == DB_OK ? db_pack_end(&p) : r;
}

int db_pack_begin(DbPack* p, DbTable* table, void* buffer, uint16_t size) {
  *p = DbPack{table, static_cast<unsigned char*>(buffer), 0, 1, 1, 0, 0};
  if (!db_is_open(table)) return DB_ERR_OPEN;
  if (table->record_length == 0) return DB_ERR_GENERAL;
  if (table->record_length < 0 || !buffer) return DB_ERR_MEMORY;
  p->slots = size / table->record_length;
  if (p->slots < 1) return DB_ERR_MEMORY;
  // Why: a count above 2^31 - 1 in the header cannot be walked, and packing
  // it as "no records" would cut every record off the file.
  if (table->record_count < 0) return DB_ERR_FORMAT;
  return check_every_record_held(table);
}

int db_pack_more(const DbPack* p) { return p->next <= p->table->record_count ? 1 : 0; }

int db_pack_step(DbPack* p, int32_t records) {
  DbTable* table = p->table;
  const int32_t n = table->record_count;
  for (int32_t read = 0; read < records && p->next <= n; ++read) {
    const int32_t e = p->next++;
    // Slot k: byte 0 the space flag a moved record gets, then the data, so
    // the pending records lie in the buffer exactly as they go into the file.
    unsigned char* image = p->slot + static_cast<size_t>(p->pending) * table->record_length;
    int r = db_read(table, e, image + 1);
    if (r != DB_OK) return r;
    image[0] = ' ';
    if (table->current_flag != ' ') continue;
    if (p->target == e) {
      ++p->target;
      continue;
    }
    if (p->first == 0) p->first = p->target;
    ++p->pending;
    ++p->target;
    if (p->pending == p->slots) {
      r = db_write_images(table, p->first, p->slot, p->pending);
      if (r != DB_OK) return r;
      p->first = 0;
      p->pending = 0;
    }
  }
  return DB_OK;
}

int db_pack_end(DbPack* p) {
  DbTable* table = p->table;
  if (p->pending > 0) {
    int r = db_write_images(table, p->first, p->slot, p->pending);
    if (r != DB_OK) return r;
    p->pending = 0;
  }
  // The new count goes into the header before the file is cut (see 3 above).
  table->record_count = p->target - 1;
  int r = db_flush_header(table);
  if (r != DB_OK) {
    // The header on disk may hold either count; have close write the new one.
    table->update_dd = 0;
    return r;
  }
  r = db_truncate(table, p->target - 1);
  if (r != DB_OK) return r;
  table->current_record = table->record_count + 1;
  return DB_OK;
}

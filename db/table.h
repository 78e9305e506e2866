// dBASE III table files (.DBF): creating, opening, reading, appending,
// writing in place, cutting and packing.
//
// On-disk layout (all numbers little-endian):
//   header, 32 bytes at offset 0:
//     0   1  version: 3 (no memo field) or 131 (at least one M field)
//     1   3  date of last update: year mod 100, month, day
//     4   4  record count, unsigned
//     8   2  header length: 32 * fields + 33 (the 0Dh terminator included)
//    10   2  record length: sum of field lengths + 1 (the deletion flag)
//    12  20  zero at creation, rewritten unchanged afterwards
//   one 32-byte descriptor per field:
//     0  11  name, NUL-padded     11  1  type letter     16  1  length
//    17   1  decimals             (all other bytes zero)
//   0Dh, then the records (flag byte, then the field data), then one 1Ah.
// Record n (from 1) starts at header length + (n - 1) * record length.
// db/header.h encodes and decodes the header and the descriptors.
#pragma once
#include <cstdint>

enum DbResult : int {
  DB_OK = 0,
  DB_ERR_GENERAL = 1,
  DB_ERR_FORMAT = 2,
  DB_ERR_OPEN = 5,
  DB_ERR_MEMORY = 6,
  DB_ERR_IO = 7,
  DB_ERR_FULL = 8,
  DB_ERR_NOROOM = 9,
  DB_ERR_EOF = 10,
  DB_ERR_BOF = 11,
  DB_ERR_BLOCK = 14,
};

// The version byte of a table: 3 without a memo field, 131 with one.
constexpr unsigned char DB_VERSION_PLAIN = 3;
constexpr unsigned char DB_VERSION_MEMO = 131;

constexpr int DB_MAX_FIELDS = 128;
constexpr int DB_MAX_DATA = 4000;
constexpr int DB_PACK_BUFFER = 4096;
constexpr unsigned char EOF_MARK = 0x1A;

// One entry of the field list given to db_create.
struct FieldSpec {
  char name[11];
  char type;
  uint8_t length;
  uint8_t decimals;
};

// An open table.  All zero is closed.  `handle` holds the file descriptor
// plus one, so that 0 always means "no file" (descriptor 0 is a real one).
struct DbTable {
  int handle;
  int16_t record_length;  // header bytes 10-11, the deletion flag included
  int16_t header_length;  // header bytes 8-9: the offset of record 1
  // The engine's count, authoritative while the table is open; the header on
  // disk holds the count of the last flush.
  int32_t record_count;
  // The record last read or written; 0 after opening and after a number
  // below 1, record_count + 1 after one beyond the last.
  int32_t current_record;
  uint8_t current_flag;  // the deletion flag of current_record as last read
  // The date of last update as in header bytes 1-3.  update_dd 0 means the
  // header needs rewriting: db_write sets it, db_flush_header clears it, and
  // db_close rewrites the header first while it is 0 (also when the file's
  // own header carried day 0).
  uint8_t update_yy, update_mm, update_dd;
  uint8_t version;  // 3 or 131 while open, 0 after db_close
  // 1 for a table that is only read although it was opened for writing:
  // db_close then never rewrites its header, also one of day 0.  0 (the
  // engine's rule) after db_open.
  uint8_t keep_header;
};

// Every record buffer holds the field data only: db_reclen() - 1 bytes, no
// flag, no terminator.  The engine takes record and header lengths as the
// file gives them; callers check db_reclen() before they pass a buffer.
int db_create(const char* path, int count, const FieldSpec* fields);
int db_open(const char* path, DbTable* table);
// The descriptor forms, for a file the caller has opened itself (a file made
// exclusively, or built beside another): db_create_fd writes the empty table
// into fd from its start and leaves it open; db_open_fd takes fd as the open
// table on DB_OK (db_close then closes it), and leaves it to the caller on a
// failure.
int db_create_fd(int fd, int count, const FieldSpec* fields);
int db_open_fd(int fd, DbTable* table);
// A failed header rewrite leaves the table open; a failed close of the file
// gives DB_ERR_IO with the handle cleared, since the descriptor is gone.
int db_close(DbTable* table);
int db_flush_header(DbTable* table);
// The header bytes db_flush_header would write (the file's own, with
// today's date and the engine's count), into area (DB_HEADER_SIZE bytes,
// db/header.h), nothing written: for a writer that holds the write back
// (db/edit_journal.h).  DB_OK or DB_ERR_IO.
int db_header_image(DbTable* table, unsigned char* area);
int db_read(DbTable* table, int32_t n, void* buffer);
// Read the whole images (flag byte and data, record_length bytes each, back
// to back) of up to count records from record first on, stopping at the
// record count, into images, in one read that leaves the current record as
// it is.  Returns the number of whole images read (fewer than asked where
// the file's data ends early), or -1 when the table is not open, first is
// not a record or the read failed.
int32_t db_read_images(DbTable* table, int32_t first, void* images, int32_t count);
int db_append(DbTable* table, const void* buffer);
int32_t db_reccount(const DbTable* table);
int db_reclen(const DbTable* table);
int db_is_deleted(const DbTable* table);
int db_is_open(const DbTable* table);
int32_t dos_today();

// Writing in place, cutting and packing.
int db_write(DbTable* table, int32_t n, const void* buffer);
// Write count whole record images (flag byte and data, record_length bytes
// each, back to back in images) to records first, first + 1, ...: the packing
// step.  The records reach the system in about one write per page, and the
// fault seam sees one write of them all; the file and the handle are left as
// db_write of each record in turn would leave them, up to the last record
// written whole (after a write cut short, the next one is part written).
// The flags go out as they stand in images.  A kill part-way leaves every record either as it was or
// as written, except at most one that is then marked deleted ('*') with
// bytes of both: the caller writes only over records it no longer needs.
int db_write_images(DbTable* table, int32_t first, const void* images, int32_t count);
// db_truncate: DB_ERR_OPEN when not open, DB_ERR_BOF for a negative count.
int db_truncate(DbTable* table, int32_t count);
// db_pack writes the new count into the header before it cuts the file, so a
// failed cut leaves a table that counts exactly the remaining records.
int db_pack(DbTable* table);
int db_pack_buffer(DbTable* table, void* buffer, uint16_t size);

// db_pack_buffer in steps, for a caller that shows how far it is between
// them: db_pack_begin makes the checks (nothing is written), each
// db_pack_step reads up to `records` more records and moves the ones that
// remain, db_pack_end writes the last of them, the header and the cut.  The
// file, the fault seam and the handle see exactly what db_pack_buffer does.
// Each returns DB_OK or the result db_pack_buffer gives at that point; after
// a failure the pack is over.  Plain data; buffer stays the caller's.
struct DbPack {
  DbTable* table;
  unsigned char* slot;  // the buffer: slots record images
  int slots;
  int32_t next;    // the next record to read, from 1
  int32_t target;  // the number the next remaining record gets
  int32_t first;   // target of the first pending record; 0 = none
  int pending;     // records read into the buffer, not yet written
};
int db_pack_begin(DbPack* p, DbTable* table, void* buffer, uint16_t size);
int db_pack_step(DbPack* p, int32_t records);
// 1 while records are left to read (db_pack_step), then 0.
int db_pack_more(const DbPack* p);
int db_pack_end(DbPack* p);
// End the file at the current position of the descriptor with one 1Ah:
// 0 on success, 1 on failure.
int db_mark_end(int fd);

// Offset of record n (from 1) in 64-bit arithmetic, so no header can make it
// wrap; -1 for a header length that cannot be one.
int64_t db_record_offset(const DbTable* table, int64_t n);
// The descriptor of an open table (handle - 1).
inline int db_fd(const DbTable* table) { return table->handle - 1; }

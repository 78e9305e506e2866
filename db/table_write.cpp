// Writing records in place, cutting a table short, and ending a file with its
// end-of-file mark.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "db/table.h"
#include "host/file.h"

int db_mark_end(int fd) {
  const unsigned char mark = EOF_MARK;
  if (host_file_write(fd, &mark, 1) != 1) return 1;
  return host_file_cut(fd) == 0 ? 0 : 1;
}

// Write the field data of record n with an active flag.  Never extends the
// table; leaves the header to be rewritten at close.
int db_write(DbTable* table, int32_t n, const void* buffer) {
  if (!db_is_open(table)) return DB_ERR_OPEN;
  if (table->record_length - 1 <= 0) return DB_ERR_FORMAT;
  if (n < 1) {
    table->current_record = 0;
    return DB_ERR_BOF;
  }
  if (n > table->record_count) {
    table->current_record = table->record_count + 1;
    return DB_ERR_EOF;
  }
  int fd = db_fd(table);
  int64_t at = db_record_offset(table, n);
  if (at < 0 || host_file_seek(fd, at, SEEK_SET) != at) return DB_ERR_IO;
  // Why one write: a stop between a flag write and a data write would leave
  // the old data of that place behind an active flag, and a pack moves
  // records onto places that held deletion-marked ones.
  const unsigned char flag = ' ';
  const long length = table->record_length;
  const HostPiece record[] = {{&flag, 1}, {buffer, length - 1}};
  if (host_file_write_joined(fd, record, 2) != length) return DB_ERR_IO;
  table->current_record = n;
  table->current_flag = ' ';
  table->update_dd = 0;
  return DB_OK;
}

int db_write_images(DbTable* table, int32_t first, const void* images, int32_t count) {
  if (!db_is_open(table)) return DB_ERR_OPEN;
  if (table->record_length < 1) return DB_ERR_FORMAT;
  if (count < 1) return DB_OK;
  if (first < 1) return DB_ERR_BOF;
  if (static_cast<int64_t>(first) + count - 1 > table->record_count) return DB_ERR_EOF;
  int64_t at = db_record_offset(table, first);
  long length = table->record_length;
  long done = at < 0 ? 0 : host_file_write_runs(db_fd(table), images, length, count, at, '*');
  // As db_write of each record in turn leaves the handle: the last record
  // written whole is the current one, and once any record is written the
  // header is rewritten at close.
  int32_t whole = static_cast<int32_t>(done / length);
  if (whole > 0) {
    table->current_record = first + whole - 1;
    table->current_flag = ' ';
    table->update_dd = 0;
  }
  return done == length * count ? DB_OK : DB_ERR_IO;
}

// Keep the first count records: the file ends after them with one 1Ah.  The
// header on disk is left alone; the caller flushes it.
int db_truncate(DbTable* table, int32_t count) {
  if (!db_is_open(table)) return DB_ERR_OPEN;
  if (count < 0) return DB_ERR_BOF;
  if (count > table->record_count) return DB_ERR_EOF;
  // Why: with no positive record length every count would cut at the same
  // place, possibly inside records that are to stay.
  if (count > 0 && table->record_length < 1) return DB_ERR_FORMAT;
  int64_t at = db_record_offset(table, static_cast<int64_t>(count) + 1);
  if (at < 0 || host_file_seek(db_fd(table), at, SEEK_SET) != at) return DB_ERR_IO;
  if (db_mark_end(db_fd(table)) != 0) return DB_ERR_GENERAL;
  table->record_count = count;
  return DB_OK;
}

// Reading a table without write access: every read is a positioned read
// (host_file_pread), so no read moves a shared position.
#include "db/read_only.h"

#include <cerrno>
#include <cstdio>

#include "db/table.h"
#include "host/file.h"
#include "host/file_lock.h"

namespace {

long read_at(int fd, void* out, long n, int64_t offset) { return host_file_pread(fd, out, n, offset); }

}  // namespace

namespace {

// Take fd, open for reading, as the table *t: decode its header.  fd is
// closed after a failure.
int take_table(int fd, DbReadTable* t) {
  int64_t size = host_file_seek(fd, 0, SEEK_END);
  long got = size < 0 ? -1 : read_at(fd, t->header, sizeof t->header, 0);
  if (got != static_cast<long>(sizeof t->header)) {
    const int error = errno;
    host_file_close(fd);
    errno = error;
    return got < 0 ? DB_ERR_IO : DB_ERR_EOF;
  }
  const DbHeader h = db_header_decode(t->header);
  t->fd = fd;
  t->size = size;
  t->version = h.version;
  t->count = h.record_count;
  t->header_length = h.header_length;
  t->record_length = h.record_length;
  if (t->record_length > 0 && t->header_length <= size) {
    int64_t fit = (size - t->header_length) / t->record_length;
    t->whole = fit < t->count ? fit : t->count;
  }
  return DB_OK;
}

}  // namespace

int db_open_read(const char* path, DbReadTable* t) {
  *t = DbReadTable{};
  t->fd = -1;
  int fd = host_file_open_read(path);
  if (fd < 0) return DB_ERR_OPEN;
  return take_table(fd, t);
}

int db_open_read_locked(const char* path, DbReadTable* t, double wait_seconds, DbLockOutcome* lock) {
  *t = DbReadTable{};
  t->fd = -1;
  int fd = db_lock_table(path, HOST_OPEN_READING, HOST_LOCK_SHARED, wait_seconds, lock);
  if (fd < 0) return DB_ERR_OPEN;
  return take_table(fd, t);
}

int db_open_read_fd(int fd, DbReadTable* t) {
  *t = DbReadTable{};
  t->fd = -1;
  return take_table(fd, t);
}

int64_t db_records_past_count(const DbReadTable* t) {
  if (t->record_length <= 0 || t->whole < t->count) return 0;
  const int64_t end = t->header_length + t->count * static_cast<int64_t>(t->record_length);
  unsigned char mark = 0;
  if (t->size - end < t->record_length || read_at(t->fd, &mark, 1, end) != 1 || mark == EOF_MARK) return 0;
  return (t->size - end) / t->record_length;
}

void db_close_read(DbReadTable* t) {
  if (t->fd >= 0) host_file_close(t->fd);
  t->fd = -1;
}

long db_read_records(const DbReadTable* t, int64_t first, long count, unsigned char* out) {
  if (first < 1 || count <= 0 || t->record_length <= 0) return 0;
  int64_t offset = t->header_length + (first - 1) * static_cast<int64_t>(t->record_length);
  long want = count * t->record_length;
  long got = read_at(t->fd, out, want, offset);
  if (got < 0) return -1;
  return got / t->record_length;
}

long db_read_bytes(const DbReadTable* t, void* out, long n, int64_t offset) { return read_at(t->fd, out, n, offset); }

// Reading a table and its memo file without write access: every read is a
// positioned read (host_file_pread), so no read moves a shared position.
#include "db/read_only.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/bytes.h"
#include "db/memo.h"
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

int db_open_read_locked(const char* path, DbReadTable* t, double wait_seconds, bool* busy) {
  *t = DbReadTable{};
  t->fd = -1;
  HostLockResult lock = HOST_LOCK_FAILED;
  int fd = host_open_locked(path, HOST_OPEN_READING, HOST_LOCK_SHARED, wait_seconds, &lock);
  *busy = fd < 0 && lock == HOST_LOCK_BUSY;
  if (fd < 0) return DB_ERR_OPEN;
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

int dbt_open_read(const char* path, DbReadMemo* m) {
  m->fd = -1;
  m->window = nullptr;
  int fd = host_file_open_read(path);
  if (fd < 0) return DB_ERR_OPEN;
  unsigned char header[4];
  int64_t size = host_file_seek(fd, 0, SEEK_END);
  long got = size < 0 ? -1 : read_at(fd, header, sizeof header, 0);
  if (got < 0 || size < DBT_BLOCK) {
    const int error = errno;
    host_file_close(fd);
    errno = error;
    return got < 0 ? DB_ERR_IO : DB_ERR_EOF;
  }
  m->fd = fd;
  m->size = size;
  m->next_block = le_get32(header);
  m->window = static_cast<unsigned char*>(std::malloc(DBT_READ_WINDOW));
  m->window_start = 0;
  m->window_length = 0;
  if (!m->window) {
    dbt_close_read(m);
    errno = ENOMEM;
    return DB_ERR_IO;
  }
  return DB_OK;
}

void dbt_close_read(DbReadMemo* m) {
  if (m->fd >= 0) host_file_close(m->fd);
  m->fd = -1;
  std::free(m->window);
  m->window = nullptr;
  m->window_length = 0;
}

namespace {

// Make the window start at offset.  Returns false on a read error.
bool fill_window(DbReadMemo* m, int64_t offset) {
  long got = read_at(m->fd, m->window, DBT_READ_WINDOW, offset);
  if (got < 0) {
    m->window_length = 0;
    return false;
  }
  m->window_start = offset;
  m->window_length = got;
  return true;
}

bool in_window(const DbReadMemo* m, int64_t offset) {
  return offset >= m->window_start && offset < m->window_start + m->window_length;
}

}  // namespace

int dbt_read_find_mark(DbReadMemo* m, int64_t offset, int64_t* mark) {
  return dbt_read_find_mark_before(m, offset, m->size, mark);
}

int dbt_read_find_mark_before(DbReadMemo* m, int64_t offset, int64_t limit, int64_t* mark, int64_t* data_end) {
  if (limit > m->size) limit = m->size;
  int64_t ignored = 0;
  if (!data_end) data_end = &ignored;
  *data_end = offset < limit ? limit : offset;
  if (offset < 0 || offset >= limit) return DB_ERR_EOF;
  int64_t at = offset;
  for (;;) {
    if (!in_window(m, at)) {
      // A hole holds zeros only: no 1Ah there.
      const int64_t data = host_file_next_data(m->fd, at);
      if (data < 0 || data >= limit) {
        *data_end = at;
        return DB_ERR_EOF;
      }
      if (!fill_window(m, data)) return DB_ERR_IO;
      at = data;
    }
    if (m->window_length == 0) return DB_ERR_EOF;
    const long from = static_cast<long>(at - m->window_start);
    const int64_t window_end = std::min<int64_t>(m->window_start + m->window_length, limit);
    const void* hit = std::memchr(m->window + from, EOF_MARK, static_cast<size_t>(window_end - at));
    if (hit) {
      *mark = m->window_start + (static_cast<const unsigned char*>(hit) - m->window);
      return DB_OK;
    }
    at = window_end;
    if (at >= limit) return DB_ERR_EOF;
  }
}

int dbt_read_text(DbReadMemo* m, int64_t block, const char** text, long* length) {
  *text = "";
  *length = 0;
  if (block < 1) return DB_ERR_EOF;
  const int64_t offset = block * DBT_BLOCK;
  int64_t mark = 0;
  int r = dbt_read_find_mark(m, offset, &mark);
  if (r != DB_OK) return r;
  const int64_t n = mark - offset;
  if (n > INT32_MAX) return DB_ERR_EOF;
  if (in_window(m, offset) && mark < m->window_start + m->window_length) {
    *text = reinterpret_cast<const char*>(m->window) + (offset - m->window_start);
    *length = static_cast<long>(n);
    return DB_OK;
  }
  // Why a second chance in the window: a text that began near the end of the
  // window fits once the window starts at the text.
  if (n <= DBT_READ_WINDOW) {
    if (!fill_window(m, offset)) return DB_ERR_IO;
    if (m->window_length >= n) {
      *text = reinterpret_cast<const char*>(m->window);
      *length = static_cast<long>(n);
      return DB_OK;
    }
  }
  m->spill.resize(static_cast<size_t>(n));
  if (read_at(m->fd, m->spill.data(), static_cast<long>(n), offset) != n) return DB_ERR_IO;
  *text = m->spill.data();
  *length = static_cast<long>(n);
  return DB_OK;
}

int dbt_read_span(DbReadMemo* m, int64_t offset, int64_t end, const char** text, long* length) {
  *text = "";
  *length = 0;
  if (offset < 0 || end < offset || end > m->size || end - offset > INT32_MAX) return DB_ERR_EOF;
  const int64_t n = end - offset;
  if (in_window(m, offset) && end <= m->window_start + m->window_length) {
    *text = reinterpret_cast<const char*>(m->window) + (offset - m->window_start);
    *length = static_cast<long>(n);
    return DB_OK;
  }
  if (n <= DBT_READ_WINDOW) {
    if (!fill_window(m, offset)) return DB_ERR_IO;
    if (m->window_length >= n) {
      *text = reinterpret_cast<const char*>(m->window);
      *length = static_cast<long>(n);
      return DB_OK;
    }
    return DB_ERR_IO;
  }
  m->spill.resize(static_cast<size_t>(n));
  if (read_at(m->fd, m->spill.data(), static_cast<long>(n), offset) != n) return DB_ERR_IO;
  *text = m->spill.data();
  *length = static_cast<long>(n);
  return DB_OK;
}

int dbt_parse_pointer(const unsigned char* field, int64_t* block) {
  int i = 0;
  while (i < 10 && field[i] == ' ') ++i;
  if (i == 10) return DBT_POINTER_BLANK;
  int end = 10;
  while (field[end - 1] == ' ') --end;
  int64_t value = 0;
  for (int k = i; k < end; ++k) {
    if (field[k] < '0' || field[k] > '9') return DBT_POINTER_NOT_NUMBER;
    value = value * 10 + (field[k] - '0');
  }
  if (value == 0) return DBT_POINTER_ZERO;
  *block = value;
  return DBT_POINTER_BLOCK;
}

// Reading a memo file without write access, through the window and the
// spill (db/read_only.h).  Every read is a positioned read
// (host_file_pread), so no read moves a shared position.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "db/bytes.h"
#include "db/memo.h"
#include "db/read_only.h"
#include "host/file.h"

void DbtWindowRelease::operator()(unsigned char* window) const {
  ::operator delete[](window, std::align_val_t{DBT_READ_PAGE});
}

int dbt_open_read(const char* path, DbReadMemo* m) {
  *m = DbReadMemo{};
  const int fd = host_file_open_read(path);
  if (fd < 0) return DB_ERR_OPEN;
  unsigned char header[4];
  const int64_t size = host_file_seek(fd, 0, SEEK_END);
  const long got = size < 0 ? -1 : host_file_pread(fd, header, sizeof header, 0);
  if (got < 0 || size < DBT_BLOCK) {
    const int error = errno;
    host_file_close(fd);
    errno = error;
    return got < 0 ? DB_ERR_IO : DB_ERR_EOF;
  }
  m->fd = fd;
  m->size = size;
  m->next_block = le_get32(header);
  m->window.reset(
      static_cast<unsigned char*>(::operator new[](DBT_READ_WINDOW, std::align_val_t{DBT_READ_PAGE}, std::nothrow)));
  if (!m->window) {
    dbt_close_read(m);
    errno = ENOMEM;
    return DB_ERR_IO;
  }
  return DB_OK;
}

void dbt_close_read(DbReadMemo* m) {
  if (m->fd >= 0) host_file_close(m->fd);
  *m = DbReadMemo{};
}

namespace {

// What the spill may hold of a text whose end is still looked for; past it
// the spill holds a window's length of the file at a time while the end is
// looked for, and the text is read whole once its end is found.
constexpr long SPILL_KEEP = 4 * DBT_READ_WINDOW;

int64_t window_end(const DbReadMemo* m) { return m->window_start + m->window_length; }
int64_t spill_end(const DbReadMemo* m) { return m->spill_start + m->spill_length; }

bool in_window(const DbReadMemo* m, int64_t offset) { return offset >= m->window_start && offset < window_end(m); }
bool in_spill(const DbReadMemo* m, int64_t offset) { return offset >= m->spill_start && offset < spill_end(m); }

// Make the window hold the file from the page that holds offset.  False on
// a read error.  Why whole pages: the system copies pages to a page-aligned
// buffer at about half the cost of a copy that shifts every byte.
bool fill_window(DbReadMemo* m, int64_t offset) {
  offset &= ~static_cast<int64_t>(DBT_READ_PAGE - 1);
  const long got = host_file_pread(m->fd, m->window.get(), DBT_READ_WINDOW, offset);
  m->window_start = offset;
  m->window_length = got < 0 ? 0 : got;
  return got >= 0;
}

// Read up to n more bytes of the file into the spill, after those it holds.
// False on a read error.
bool spill_more(DbReadMemo* m, long n) {
  const size_t need = static_cast<size_t>(m->spill_length) + static_cast<size_t>(n);
  if (m->spill.size() < need) m->spill.resize(need);
  const long got = host_file_pread(m->fd, m->spill.data() + m->spill_length, n, spill_end(m));
  if (got < 0) return false;
  m->spill_length += got;
  return true;
}

// The first 1Ah in at .. stop - 1 of bytes that hold the file from start on.
bool find_in(const unsigned char* bytes, int64_t start, int64_t at, int64_t stop, int64_t* mark) {
  if (at >= stop) return false;
  const void* hit = std::memchr(bytes + (at - start), EOF_MARK, static_cast<size_t>(stop - at));
  if (!hit) return false;
  *mark = start + (static_cast<const unsigned char*>(hit) - bytes);
  return true;
}

// dbt_read_find_mark_before through the window, from at on (at <= limit,
// and at lies in the window unless the window holds nothing from at).
int find_forward(DbReadMemo* m, int64_t at, int64_t limit, int64_t* mark, int64_t* data_end) {
  for (;;) {
    if (!in_window(m, at)) {
      // A hole holds zeros only: no 1Ah there.
      const int64_t data = host_file_next_data(m->fd, at);
      if (data < 0 || data >= limit) {
        *data_end = data < 0 ? at : limit;
        return DB_ERR_EOF;
      }
      if (!fill_window(m, data)) return DB_ERR_IO;
      if (!in_window(m, data)) return DB_ERR_EOF;  // the file was cut meanwhile
      at = data;
    }
    const int64_t stop = std::min(window_end(m), limit);
    if (find_in(m->window.get(), m->window_start, at, stop, mark)) return DB_OK;
    at = stop;
    if (at >= limit) return DB_ERR_EOF;
  }
}

// dbt_read_find_mark_before for a text that starts behind the window,
// through the spill, which keeps the text's start while the text fits.
int find_behind(DbReadMemo* m, int64_t offset, int64_t limit, int64_t* mark, int64_t* data_end) {
  int64_t at = offset;
  long piece = DBT_READ_PAGE;
  for (bool first = true;; first = false) {
    if (in_spill(m, at)) {
      const int64_t stop = std::min(spill_end(m), limit);
      if (find_in(m->spill.data(), m->spill_start, at, stop, mark)) return DB_OK;
      at = stop;
      if (at >= limit) return DB_ERR_EOF;
    }
    // Why no look for a hole at first: most texts end in their first piece.
    const int64_t data = first ? at : host_file_next_data(m->fd, at);
    if (data < 0 || data >= limit) {
      *data_end = data < 0 ? at : limit;
      return DB_ERR_EOF;
    }
    const bool goes_on = data == spill_end(m) && m->spill_length + piece <= SPILL_KEEP;
    if (!goes_on) {
      m->spill_start = data;
      m->spill_length = 0;
    }
    if (!spill_more(m, piece)) return DB_ERR_IO;
    if (!in_spill(m, data)) {
      *data_end = data;  // the file was cut meanwhile
      return DB_ERR_EOF;
    }
    at = data;
    piece = std::min(2 * piece, DBT_READ_WINDOW);
  }
}

}  // namespace

int dbt_read_find_mark(DbReadMemo* m, int64_t offset, int64_t* mark) {
  return dbt_read_find_mark_before(m, offset, m->size, mark);
}

namespace {

// dbt_read_find_mark_before, Pre: 0 <= offset < limit <= m->size.
int find_mark(DbReadMemo* m, int64_t offset, int64_t limit, int64_t* mark, int64_t* data_end) {
  *data_end = limit;
  if (offset < m->window_start) return find_behind(m, offset, limit, mark, data_end);
  if (!in_window(m, offset)) return find_forward(m, offset, limit, mark, data_end);
  const int64_t stop = std::min(window_end(m), limit);
  if (find_in(m->window.get(), m->window_start, offset, stop, mark)) return DB_OK;
  if (stop >= limit) return DB_ERR_EOF;
  // Why the window moves to the text: the text is the next one of the run,
  // and the window then holds it whole, unless it is longer than the window.
  if (offset - m->window_start >= DBT_READ_PAGE && !fill_window(m, offset)) return DB_ERR_IO;
  return find_forward(m, stop, limit, mark, data_end);
}

}  // namespace

int dbt_read_find_mark_before(DbReadMemo* m, int64_t offset, int64_t limit, int64_t* mark, int64_t* data_end) {
  if (limit > m->size) limit = m->size;
  int64_t ignored = 0;
  if (!data_end) data_end = &ignored;
  *data_end = offset < limit ? limit : offset;
  if (offset < 0 || offset >= limit) return DB_ERR_EOF;
  if (limit < m->size) return find_mark(m, offset, limit, mark, data_end);
  // To the end of the file: no further than where no 1Ah is known to follow.
  if (offset >= m->unmarked_from) {
    *data_end = std::max(offset, m->unmarked_data_end);
    return DB_ERR_EOF;
  }
  const int64_t stop = std::min(limit, m->unmarked_from);
  const int r = find_mark(m, offset, stop, mark, data_end);
  if (r != DB_ERR_EOF) return r;
  // The data that went on to stop ends where the data from stop on ends.
  if (stop < limit && *data_end == stop) *data_end = m->unmarked_data_end;
  m->unmarked_from = offset;
  m->unmarked_data_end = *data_end;
  return DB_ERR_EOF;
}

int dbt_read_span(DbReadMemo* m, int64_t offset, int64_t end, const char** text, long* length) {
  *text = "";
  *length = 0;
  if (offset < 0 || end < offset || end > m->size || end - offset > INT32_MAX) return DB_ERR_EOF;
  const long n = static_cast<long>(end - offset);
  const unsigned char* bytes = nullptr;
  if (offset >= m->window_start && end <= window_end(m)) {
    bytes = m->window.get() + (offset - m->window_start);
  } else if (offset >= m->spill_start && end <= spill_end(m)) {
    bytes = m->spill.data() + (offset - m->spill_start);
  } else if (offset >= m->window_start && n <= DBT_READ_WINDOW - (offset & (DBT_READ_PAGE - 1))) {
    if (!fill_window(m, offset)) return DB_ERR_IO;
    if (end > window_end(m)) return DB_ERR_IO;
    bytes = m->window.get() + (offset - m->window_start);
  } else {
    m->spill_start = offset;
    m->spill_length = 0;
    if (!spill_more(m, n)) return DB_ERR_IO;
    if (m->spill_length != n) return DB_ERR_IO;
    bytes = m->spill.data();
  }
  *text = reinterpret_cast<const char*>(bytes);
  *length = n;
  return DB_OK;
}

int dbt_read_text(DbReadMemo* m, int64_t block, const char** text, long* length) {
  *text = "";
  *length = 0;
  if (block < 1) return DB_ERR_EOF;
  const int64_t offset = block * DBT_BLOCK;
  int64_t mark = 0;
  const int r = dbt_read_find_mark(m, offset, &mark);
  if (r != DB_OK) return r;
  if (mark - offset > INT32_MAX) return DB_ERR_EOF;
  return dbt_read_span(m, offset, mark, text, length);
}

int dbt_read_held(DbReadMemo* m, int64_t block, const char** bytes, long* count) {
  *bytes = "";
  *count = 0;
  if (block < 1 || block > (m->size - 1) / DBT_BLOCK) return DB_OK;
  const int64_t offset = block * DBT_BLOCK;
  if (offset < m->window_start) {
    if (in_spill(m, offset)) {
      *bytes = reinterpret_cast<const char*>(m->spill.data()) + (offset - m->spill_start);
      *count = static_cast<long>(spill_end(m) - offset);
    }
    return DB_OK;
  }
  // A text that begins after the window: the next read starts there.
  if (offset >= window_end(m) && !fill_window(m, offset)) return DB_ERR_IO;
  if (!in_window(m, offset)) return DB_OK;
  *bytes = reinterpret_cast<const char*>(m->window.get()) + (offset - m->window_start);
  *count = static_cast<long>(window_end(m) - offset);
  return DB_OK;
}

bool dbt_read_has_hole(const DbReadMemo* m, int64_t from, int64_t to) {
  if (from >= to) return false;
  const int64_t hole = host_file_next_hole(m->fd, from);
  return hole >= from && hole < to;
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

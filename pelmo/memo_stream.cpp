#include "pelmo/memo_stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/bytes.h"
#include "db/memo.h"
#include "host/file.h"

int memo_stream_open(MemoStream* m, const char* path) {
  m->fd = -1;
  m->start = 0;
  m->length = 0;
  const int fd = host_file_open_read(path);
  if (fd < 0) return DB_ERR_OPEN;
  unsigned char header[4];
  const int64_t size = host_file_seek(fd, 0, SEEK_END);
  const long got = size < 0 ? -1 : host_file_pread(fd, header, sizeof header, 0);
  if (got < 0 || size < DBT_BLOCK) {
    host_file_close(fd);
    return got < 0 ? DB_ERR_IO : DB_ERR_EOF;
  }
  m->fd = fd;
  m->size = size;
  m->next_block = le_get32(header);
  m->buffer = static_cast<char*>(std::aligned_alloc(MEMO_STREAM_PAGE, MEMO_STREAM_READ));
  if (!m->buffer) {
    memo_stream_close(m);
    return DB_ERR_IO;
  }
  return DB_OK;
}

void memo_stream_close(MemoStream* m) {
  if (m->fd >= 0) host_file_close(m->fd);
  m->fd = -1;
  std::free(m->buffer);
  m->buffer = nullptr;
  grow_free(&m->spill);
}

namespace {

// The buffer holds the file from offset on (from the page that holds it).
// False on a read error.  Why whole pages: the system copies pages to a
// page-aligned buffer at half the cost of a copy that shifts every byte.
bool fill(MemoStream* m, int64_t offset) {
  offset &= ~static_cast<int64_t>(MEMO_STREAM_PAGE - 1);
  const long got = host_file_pread(m->fd, m->buffer, MEMO_STREAM_READ, offset);
  m->start = offset;
  m->length = got < 0 ? 0 : got;
  return got >= 0;
}

// The text at offset read into the spill buffer, a piece at a time up to its
// 1Ah.
int read_alone(MemoStream* m, int64_t offset, const char** text, size_t* length) {
  constexpr long PIECE = 1 << 16;
  size_t have = 0;
  for (;;) {
    char* at = grow_to(&m->spill, have + PIECE) + have;
    const long got = host_file_pread(m->fd, at, PIECE, offset + static_cast<int64_t>(have));
    if (got < 0) return DB_ERR_IO;
    if (got == 0) return DB_ERR_EOF;
    if (const void* mark = std::memchr(at, EOF_MARK, static_cast<size_t>(got))) {
      *text = m->spill.data;
      *length = have + static_cast<size_t>(static_cast<const char*>(mark) - at);
      return DB_OK;
    }
    have += static_cast<size_t>(got);
  }
}

// The text at offset when the buffer holds its start: DB_OK, or
// DB_ERR_EOF when the buffer ends before its 1Ah (then *ended says
// whether the file ends there too).
int from_buffer(MemoStream* m, int64_t offset, const char** text, size_t* length, bool* ended) {
  const char* from = m->buffer + (offset - m->start);
  const size_t left = static_cast<size_t>(m->start + m->length - offset);
  if (const void* mark = std::memchr(from, EOF_MARK, left)) {
    *text = from;
    *length = static_cast<size_t>(static_cast<const char*>(mark) - from);
    return DB_OK;
  }
  *ended = m->start + m->length >= m->size;
  return DB_ERR_EOF;
}

}  // namespace

int memo_stream_held(MemoStream* m, int64_t block, const char** bytes, size_t* count) {
  *bytes = "";
  *count = 0;
  if (block < 1 || block > (m->size - 1) / DBT_BLOCK) return DB_OK;
  const int64_t offset = block * DBT_BLOCK;
  if (offset < m->start) return DB_OK;
  // A text that begins after the bytes held: the next read starts there.
  if (offset >= m->start + m->length && !fill(m, offset)) return DB_ERR_IO;
  if (offset >= m->start + m->length) return DB_OK;
  *bytes = m->buffer + (offset - m->start);
  *count = static_cast<size_t>(m->start + m->length - offset);
  return DB_OK;
}

int memo_stream_text(MemoStream* m, int64_t block, const char** text, size_t* length) {
  *text = "";
  *length = 0;
  if (block < 1 || block > (m->size - 1) / DBT_BLOCK) return DB_ERR_EOF;
  const int64_t offset = block * DBT_BLOCK;
  if (offset < m->start) return read_alone(m, offset, text, length);
  bool ended = false;
  if (offset < m->start + m->length) {
    if (from_buffer(m, offset, text, length, &ended) == DB_OK) return DB_OK;
    if (ended) return DB_ERR_EOF;
    // Why not alone: a text that begins late in the buffer is the next one
    // of the run, and the next read starts there.
    if (offset - m->start < MEMO_STREAM_PAGE) return read_alone(m, offset, text, length);
  }
  if (!fill(m, offset)) return DB_ERR_IO;
  if (m->length == 0) return DB_ERR_EOF;
  if (from_buffer(m, offset, text, length, &ended) == DB_OK) return DB_OK;
  return ended ? DB_ERR_EOF : read_alone(m, offset, text, length);
}

#include "db/memo_append.h"

#include <climits>
#include <cstdio>
#include <string>

#include "db/memo_internal.h"
#include "host/file.h"
#include "host/file_sync.h"

namespace {

// The stored length of a text (terminator included) and the bytes of it
// that come from the text itself.
int64_t stored_length(std::string_view text, int64_t* own) {
  size_t mark = text.find(static_cast<char>(EOF_MARK));
  *own = static_cast<int64_t>(mark == std::string_view::npos ? text.size() : mark);
  return *own + 1;
}

}  // namespace

int dbt_append_texts(DbMemo* memo, const std::string_view* texts, int count, int32_t* blocks) {
  if (!dbt_is_open(memo)) return DB_ERR_OPEN;
  if (count < 1) return DB_OK;
  int64_t next = memo->next_block;
  int64_t total = 0;  // bytes from block next_block on, the final end mark included
  for (int k = 0; k < count; ++k) {
    int64_t own = 0;
    int64_t length = stored_length(texts[k], &own);
    int64_t used = (length - 1) / DBT_BLOCK + 1;
    if (next + used > INT32_MAX) return DB_ERR_NOROOM;
    blocks[k] = static_cast<int32_t>(next);
    next += used;
    total = k + 1 < count ? total + used * DBT_BLOCK : total + length + 1;
  }
  // Why zeros between texts: the bytes after a terminator mean nothing, and
  // zeros keep the file free of stray 1Ah that a reader might take for one.
  // Why in pieces: a piece is written while it is still in the cache, and
  // each piece is sent on to the disk as it goes, so that the final sync
  // finds little left to do; memory stays that of one piece.
  constexpr int64_t PIECE = 1 << 20;
  int fd = dbt_fd(memo);
  const int64_t start = dbt_offset(memo->next_block);
  std::string bytes;
  int64_t written = 0;  // bytes from start that are in the file
  auto flush = [&]() {
    if (bytes.empty()) return true;
    const int64_t at = start + written;
    if (host_file_seek(fd, at, SEEK_SET) != at ||
        host_file_write(fd, bytes.data(), static_cast<long>(bytes.size())) != static_cast<long>(bytes.size()))
      return false;
    host_file_start_writeback(fd, at, static_cast<int64_t>(bytes.size()));
    written += static_cast<int64_t>(bytes.size());
    bytes.clear();
    return true;
  };
  for (int k = 0; k < count; ++k) {
    int64_t own = 0;
    stored_length(texts[k], &own);
    const int64_t at = (static_cast<int64_t>(blocks[k]) - memo->next_block) * DBT_BLOCK - written;
    bytes.resize(static_cast<size_t>(at), '\0');
    bytes.append(texts[k].data(), static_cast<size_t>(own));
    bytes.push_back(static_cast<char>(EOF_MARK));
    if (static_cast<int64_t>(bytes.size()) >= PIECE && !flush()) return DB_ERR_IO;
  }
  bytes.resize(static_cast<size_t>(total - written - 1), '\0');
  bytes.push_back(static_cast<char>(EOF_MARK));
  if (!flush() || host_file_cut(fd) != 0) return DB_ERR_IO;
  if (dbt_write_header(fd, static_cast<int32_t>(next)) != DB_OK) return DB_ERR_IO;
  memo->next_block = static_cast<int32_t>(next);
  if (host_file_sync(fd) != 0) return DB_ERR_IO;
  memo->current_block = 0;
  memo->current_length = 0;
  return DB_OK;
}

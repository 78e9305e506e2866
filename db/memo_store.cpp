// Storing memo texts, from a buffer or from a file, over the text they
// replace or at the end of the memo file.
//
// Fit rule for a text of NB blocks stored at block b (OB = blocks of the old
// text at b, from the length remembered for that block or measured):
//   b = next_block                  -> at the end
//   b + OB = next_block (last text) -> in place when NB = OB, else at the end
//   any other text                  -> in place when NB <= OB, else refused
// A store at the end writes from block b, ends the file with one more 1Ah,
// moves next_block to b + NB and rewrites the header.  A refused store
// (DB_ERR_NOROOM) writes nothing.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "db/memo.h"
#include "db/memo_internal.h"
#include "host/file.h"

namespace {

// Handle and storing-range test shared by dbt_write and dbt_import.
int check_storable(const DbMemo* memo, int32_t block) {
  if (!dbt_is_open(memo)) return DB_ERR_OPEN;
  if (block < 1 || block > memo->next_block) return DB_ERR_BLOCK;
  return DB_OK;
}

// Decide where a text of nb blocks stored at block b goes.  Returns DB_OK with
// *at_end set, DB_ERR_NOROOM, or the failure of measuring the old text.
// Why the 32-bit check: next_block must stay a positive 32-bit number, so a
// text that would move it past 2^31 - 1 does not fit into this file.
int fit(DbMemo* memo, int32_t b, int32_t nb, bool* at_end) {
  if (b == memo->next_block) {
    *at_end = true;
  } else {
    int32_t old_length = 0;
    if (b == memo->current_block) {
      old_length = memo->current_length;
    } else {
      int result = dbt_length(memo, b, &old_length);
      if (result != DB_OK) return result;
    }
    int32_t ob = dbt_blocks(old_length);
    if (static_cast<int64_t>(b) + ob == memo->next_block) {
      *at_end = nb != ob;
    } else {
      if (nb > ob) return DB_ERR_NOROOM;
      *at_end = false;
    }
  }
  if (*at_end && static_cast<int64_t>(b) + nb > INT32_MAX) return DB_ERR_NOROOM;
  return DB_OK;
}

// Finish a store at the end: the end mark after the text just written, the
// new next_block, the header.
// Why next_block moves before the header is written: the text is in the file
// by then, and the handle follows the file; a failed header rewrite is
// reported and leaves the header behind.
int finish_at_end(DbMemo* memo, int32_t b, int32_t nb) {
  int fd = dbt_fd(memo);
  if (db_mark_end(fd) != 0) return DB_ERR_IO;
  memo->next_block = b + nb;
  return dbt_write_header(fd, memo->next_block);
}

int seek_block(int fd, int32_t block) {
  int64_t at = dbt_offset(block);
  return host_file_seek(fd, at, SEEK_SET) == at ? DB_OK : DB_ERR_IO;
}

// Copy at most size bytes of the source at its current position to the memo
// file at its current position, chunk by chunk (each read into zeroed
// space), up to and including a first 1Ah.  *last is the size of the last
// chunk written (0 when the source ran out on a chunk boundary).  The chunks
// go out gathered (memo_internal.h) before this returns.
// Why the bound: the fit was decided on this size; a source that grows while
// it is read must not overrun the blocks of the texts that follow.
int copy_source(int src, int fd, int64_t size, long* last) {
  Gather g;
  int64_t left = size;
  for (;;) {
    if (!gather_room(&g) && !gather_flush(&g, fd)) return DB_ERR_IO;
    unsigned char* work = gather_next(&g);
    std::memset(work, 0, DBT_BLOCK);
    long want = static_cast<long>(std::min<int64_t>(DBT_BLOCK, left));
    long got = want > 0 ? host_file_read(src, work, want) : 0;
    if (got < 0) {
      gather_flush(&g, fd);
      return DB_ERR_IO;
    }
    int mark = dbt_find_mark(work, got);
    long take = mark >= 0 ? mark + 1 : got;
    if (take > 0) gather_add(&g, take);
    *last = take;
    left -= got;
    if (mark >= 0 || got < DBT_BLOCK) return gather_flush(&g, fd) ? DB_OK : DB_ERR_IO;
  }
}

// Close the source after a failure when close_after: the failure stands,
// except that a refusal whose close fails becomes DB_ERR_IO.
int close_after_failure(int src, bool close_after, int result) {
  if (close_after && host_file_close(src) != 0 && result == DB_ERR_NOROOM) return DB_ERR_IO;
  return result;
}

// Store the contents of the file open at src as the text at block b (already
// checked storable), closing src when close_after before the store is
// finished; on success report and remember the source's size.
int import_from(DbMemo* memo, int32_t b, int src, bool close_after, int32_t* size) {
  int64_t source_size = host_file_seek(src, 0, SEEK_END);
  if (source_size < 0) return close_after_failure(src, close_after, DB_ERR_IO);
  // A source that a 32-bit length cannot describe does not fit.
  if (source_size >= INT32_MAX) return close_after_failure(src, close_after, DB_ERR_NOROOM);
  int32_t nb = static_cast<int32_t>(source_size / DBT_BLOCK + 1);

  bool at_end = false;
  int result = fit(memo, b, nb, &at_end);
  if (result != DB_OK) return close_after_failure(src, close_after, result);

  int fd = dbt_fd(memo);
  long last = 0;
  if (host_file_seek(src, 0, SEEK_SET) != 0 || seek_block(fd, b) != DB_OK) {
    return close_after_failure(src, close_after, DB_ERR_IO);
  }
  result = copy_source(src, fd, source_size, &last);
  if (result != DB_OK) return close_after_failure(src, close_after, result);
  if (close_after && host_file_close(src) != 0) return DB_ERR_IO;

  if (at_end) {
    result = finish_at_end(memo, b, nb);
    if (result != DB_OK) return result;
  } else if (last < DBT_BLOCK) {
    const unsigned char eof = EOF_MARK;
    if (host_file_write(fd, &eof, 1) != 1) return DB_ERR_IO;
  }
  if (size) *size = static_cast<int32_t>(source_size);
  memo->current_length = static_cast<int32_t>(source_size);
  memo->current_block = b;
  return DB_OK;
}

}  // namespace

// Store the first n bytes of data as the text at block b: up to and including
// a first 1Ah among them, else all n bytes and an added 1Ah.  A null data
// pointer stores an empty text (one 1Ah).
int dbt_write(DbMemo* memo, int32_t b, const void* data, uint16_t n) {
  int result = check_storable(memo, b);
  if (result != DB_OK) return result;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  long count = bytes ? n : 0;
  int mark = dbt_find_mark(bytes, count);
  bool add_mark = mark < 0;
  long text = add_mark ? count : mark + 1;
  int32_t length = static_cast<int32_t>(text + (add_mark ? 1 : 0));
  int32_t nb = dbt_blocks(length);

  bool at_end = false;
  result = fit(memo, b, nb, &at_end);
  if (result != DB_OK) return result;

  int fd = dbt_fd(memo);
  if (seek_block(fd, b) != DB_OK) return DB_ERR_IO;
  if (text > 0 && host_file_write(fd, bytes, text) != text) return DB_ERR_IO;
  if (add_mark) {
    const unsigned char eof = EOF_MARK;
    if (host_file_write(fd, &eof, 1) != 1) return DB_ERR_IO;
  }
  if (at_end) {
    result = finish_at_end(memo, b, nb);
    if (result != DB_OK) return result;
  }
  memo->current_length = length;
  memo->current_block = b;
  return DB_OK;
}

// Store a text at the end of the file; *block receives next_block before the
// store, whether or not it succeeds.
int dbt_write_append(DbMemo* memo, int32_t* block, const void* data, uint16_t n) {
  int32_t at = memo ? memo->next_block : 0;
  if (block) *block = at;
  return dbt_write(memo, at, data, n);
}

// Store the contents of the file at path as the text at block b.  The blocks
// are those of its size S and one terminator (S / 512 + 1), whatever it holds.
// *size and the remembered length receive S.  The source is opened for
// reading and writing and is closed again on every path.
int dbt_import(DbMemo* memo, int32_t b, const char* path, int32_t* size) {
  if (size) *size = 0;
  int result = check_storable(memo, b);
  if (result != DB_OK) return result;
  int src = host_file_open_rw(path);
  if (src < 0) return DB_ERR_OPEN;
  return import_from(memo, b, src, true, size);
}

// Store a file's contents at the end; *block receives next_block before the
// store, whether or not it succeeds.
int dbt_import_append(DbMemo* memo, int32_t* block, const char* path, int32_t* size) {
  int32_t at = memo ? memo->next_block : 0;
  if (block) *block = at;
  return dbt_import(memo, at, path, size);
}

int dbt_import_append_fd(DbMemo* memo, int32_t* block, int work_fd, int32_t* size) {
  if (size) *size = 0;
  int32_t at = memo ? memo->next_block : 0;
  if (block) *block = at;
  int result = check_storable(memo, at);
  if (result != DB_OK) return result;
  return work_fd >= 0 ? import_from(memo, at, work_fd, false, size) : DB_ERR_OPEN;
}

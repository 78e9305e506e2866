// Memo files: creating, opening and closing them, measuring and exporting a
// text, and reading a block number out of a memo field.
//
// On-disk layout (numbers little-endian):
//   block 0, bytes 0-3  next_block: the first free block at the end of the file
//   block 0, bytes 4-511  zero (always written so, never read)
//   block n at offset n * 512: a text starts at a block boundary, runs on
//   through as many blocks as it needs and ends at its first 1Ah.  After the
//   last text one more 1Ah follows and the file ends there.
// An empty memo file is 513 bytes: the header with next_block 1, then 1Ah.
#include "db/memo.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "db/bytes.h"
#include "db/memo_internal.h"
#include "host/file.h"

static_assert(DBT_BLOCK == 512, "memo blocks are 512 bytes");

namespace {

// The block work area: the header while it is read or written, and the
// chunks of a text that is only measured.
unsigned char g_work[DBT_BLOCK];

// Walk the text that starts at `block` chunk by chunk, copying it to out_fd
// unless that is -1.  The text ends at its first 1Ah (counted) or at the end
// of the file.  Returns DB_OK with the length, or DB_ERR_IO.
// Why the length limit: a text longer than a 32-bit length can hold (only a
// damaged file has one) cannot be reported, so it counts as a read failure.
// Why the gathering: the chunks that go to out_fd are collected and handed
// over as one gathered write (host_file_write_joined) before the walk
// returns, whatever it returns.
int walk_text(int fd, int32_t block, int out_fd, int32_t* length) {
  int64_t at = dbt_offset(block);
  if (host_file_seek(fd, at, SEEK_SET) != at) return DB_ERR_IO;
  Gather g;
  int64_t total = 0;
  int result = DB_OK;
  for (;;) {
    if (out_fd >= 0 && !gather_room(&g) && !gather_flush(&g, out_fd)) return DB_ERR_IO;
    unsigned char* chunk = out_fd >= 0 ? gather_next(&g) : g_work;
    long got = host_file_read(fd, chunk, DBT_BLOCK);
    if (got < 0) {
      result = DB_ERR_IO;
      break;
    }
    int mark = dbt_find_mark(chunk, got);
    long take = mark >= 0 ? mark + 1 : got;
    if (total + take > INT32_MAX) {
      result = DB_ERR_IO;
      break;
    }
    if (out_fd >= 0 && take > 0) gather_add(&g, take);
    total += take;
    if (mark >= 0 || got < DBT_BLOCK) break;
  }
  if (out_fd >= 0 && !gather_flush(&g, out_fd)) return DB_ERR_IO;
  if (result != DB_OK) return result;
  *length = static_cast<int32_t>(total);
  return DB_OK;
}

// Handle and reading-range test shared by dbt_length and dbt_export.
int check_readable(const DbMemo* memo, int32_t block) {
  if (!dbt_is_open(memo)) return DB_ERR_OPEN;
  if (block < 1 || block >= memo->next_block) return DB_ERR_BLOCK;
  return DB_OK;
}

// Write the text at `block` (already checked readable) over the file open at
// out from its start, cut the file after it, close it when close_after, and
// on success report and remember the count.
// Why the cut on a failure too: the file ends where the writing stopped,
// since what it held before is gone either way.
int export_to(DbMemo* memo, int32_t block, int out, bool close_after, int32_t* written) {
  int32_t copied = 0;
  int result = host_file_seek(out, 0, SEEK_SET) == 0 ? walk_text(dbt_fd(memo), block, out, &copied) : DB_ERR_IO;
  if (host_file_cut(out) != 0 && result == DB_OK) result = DB_ERR_IO;
  if (close_after && host_file_close(out) != 0 && result == DB_OK) result = DB_ERR_IO;
  if (result != DB_OK) return result;
  if (written) *written = copied;
  memo->current_length = copied;
  memo->current_block = block;
  return DB_OK;
}

// Write an empty memo file into the new file fd and close it.
int write_new_memo(int fd) {
  int result = dbt_create_fd(fd);
  if (host_file_close(fd) != 0 && result == DB_OK) result = DB_ERR_IO;
  return result;
}

}  // namespace

bool gather_room(const Gather* g) { return g->count < DBT_GATHER_CHUNKS; }

unsigned char* gather_next(Gather* g) { return g->area + g->used; }

void gather_add(Gather* g, long n) {
  g->pieces[g->count++] = HostPiece{g->area + g->used, n};
  g->used += n;
}

bool gather_flush(Gather* g, int fd) {
  long want = g->used;
  long done = g->count > 0 ? host_file_write_joined(fd, g->pieces, g->count) : 0;
  g->count = 0;
  g->used = 0;
  return done == want;
}

int dbt_find_mark(const unsigned char* bytes, long n) {
  if (!bytes || n <= 0) return -1;
  const void* hit = std::memchr(bytes, EOF_MARK, static_cast<size_t>(n));
  return hit ? static_cast<int>(static_cast<const unsigned char*>(hit) - bytes) : -1;
}

int dbt_write_header(int fd, int32_t next_block) {
  if (host_file_seek(fd, 0, SEEK_SET) != 0) return DB_ERR_IO;
  std::memset(g_work, 0, sizeof g_work);
  le_put32(g_work, static_cast<uint32_t>(next_block));
  return host_file_write(fd, g_work, DBT_BLOCK) == DBT_BLOCK ? DB_OK : DB_ERR_IO;
}

// Write an empty memo file into the new or emptied file at fd: the header
// with next_block 1 and one 1Ah.  The file stays open.
int dbt_create_fd(int fd) {
  if (fd < 0) return DB_ERR_OPEN;
  int result = dbt_write_header(fd, 1);
  if (result != DB_OK) return result;
  const unsigned char mark = EOF_MARK;
  return host_file_write(fd, &mark, 1) == 1 ? DB_OK : DB_ERR_IO;
}

// Create (or empty) an empty memo file.  The file is closed again; after a
// failure it stays on disk.
int dbt_create(const char* path) {
  int fd = host_file_create(path);
  return fd >= 0 ? write_new_memo(fd) : DB_ERR_OPEN;
}

// Open a memo file for reading and writing and take next_block from its
// header.  The caller's handle is filled only on success.
int dbt_open(const char* path, DbMemo* memo) {
  if (!memo) return DB_ERR_OPEN;
  int fd = host_file_open_rw(path);
  if (fd < 0) return DB_ERR_OPEN;
  int result = dbt_open_fd(fd, memo);
  if (result != DB_OK) host_file_close(fd);
  return result;
}

int dbt_open_fd(int fd, DbMemo* memo) {
  if (!memo || fd < 0) return DB_ERR_OPEN;
  if (host_file_seek(fd, 0, SEEK_SET) != 0 || host_file_read(fd, g_work, DBT_BLOCK) != DBT_BLOCK) return DB_ERR_IO;
  memo->handle = fd + 1;
  // Why the conversion: the header number is unsigned; a value above 2^31 - 1
  // becomes negative, and every block range test then refuses every block.
  memo->next_block = static_cast<int32_t>(le_get32(g_work));
  memo->current_block = 0;
  memo->current_length = 0;
  return DB_OK;
}

// Close without writing (the header is always current).
// Why the handle is cleared after a failing close too: the system releases
// the descriptor all the same, and a second close could hit a descriptor
// that by then belongs to another file.
int dbt_close(DbMemo* memo) {
  if (!dbt_is_open(memo)) return DB_ERR_OPEN;
  int result = host_file_close(dbt_fd(memo)) == 0 ? DB_OK : DB_ERR_IO;
  *memo = DbMemo{};
  return result;
}

int dbt_is_open(const DbMemo* memo) { return memo && memo->handle > 0 ? 1 : 0; }

// Length of the text at `block`, its terminator included; a text without a
// terminator runs to the end of the file.  Remembered for the fit rule.
int dbt_length(DbMemo* memo, int32_t block, int32_t* length) {
  if (length) *length = 0;
  int result = check_readable(memo, block);
  if (result != DB_OK) return result;
  int32_t measured = 0;
  result = walk_text(dbt_fd(memo), block, -1, &measured);
  if (result != DB_OK) return result;
  if (length) *length = measured;
  memo->current_length = measured;
  memo->current_block = block;
  return DB_OK;
}

// Copy the text at `block`, with its terminator, into the plain file at path
// (host_file_open_plain: made when missing, written over in place when it is
// a regular file with one name, refused otherwise).  After a failure the
// output file stays on disk, incomplete.
int dbt_export(DbMemo* memo, int32_t block, const char* path, int32_t* written) {
  if (written) *written = 0;
  int result = check_readable(memo, block);
  if (result != DB_OK) return result;
  int out = -1;
  result = dbt_work_open(path, &out);
  return result == DB_OK ? export_to(memo, block, out, true, written) : result;
}

int dbt_export_fd(DbMemo* memo, int32_t block, int work_fd, int32_t* written) {
  if (written) *written = 0;
  int result = check_readable(memo, block);
  if (result != DB_OK) return result;
  return work_fd >= 0 ? export_to(memo, block, work_fd, false, written) : DB_ERR_OPEN;
}

int dbt_work_open(const char* path, int* fd) {
  if (fd) *fd = -1;
  if (!fd) return DB_ERR_OPEN;
  *fd = host_file_open_plain(path);
  return *fd >= 0 ? DB_OK : DB_ERR_OPEN;
}

int dbt_work_close(int fd) {
  if (fd < 0) return DB_ERR_OPEN;
  return host_file_close(fd) == 0 ? DB_OK : DB_ERR_IO;
}

// The block number held by a memo field: leading spaces and tabs, an optional
// sign, then digits, within the field's 10 characters.  0 for a null pointer,
// a blank field or no digits.  A number beyond 32 bits reads as the nearest
// limit, which the block range tests refuse.
int32_t dbt_field_block(const char* text) {
  if (!text) return 0;
  // The first ten characters, to the first NUL.
  char field[11];
  std::strncpy(field, text, 10);
  field[10] = '\0';
  const char* s = field;
  while (*s == ' ' || *s == '\t') ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  int64_t value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) value = value * 10 + (*s - '0');  // at most 10 digits: no overflow
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

std::string name_memo_of(const char* table_name) {
  std::string memo = table_name;
  if (!memo.empty()) memo.back() = dbt_name_last(memo.back());
  return memo;
}

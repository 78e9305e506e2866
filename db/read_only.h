// A table and its memo file opened for reading only, for commands that look
// at a database without changing it.  Promises:
//   - the files are opened read-only: no write access is asked for, so a
//     file the user may only read can be opened, and nothing here writes,
//     cuts or rewrites a header (closing just closes);
//   - the header is taken as the file holds it, decoded and not judged: the
//     caller decides whether the version, the lengths and the count suit it;
//   - every read is bounded by the buffer the caller gives and by the file's
//     size at the open; a hostile header can make a read come up short or
//     fail, never overrun a buffer.
// Results: DB_OK; DB_ERR_OPEN when a file cannot be opened; DB_ERR_IO on a
// read error; DB_ERR_EOF when a file ends before its header does.  After
// DB_ERR_OPEN and DB_ERR_IO from an open, errno tells why.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "db/header.h"
#include "db/settle.h"

// An open table.  fd is -1 when closed.
struct DbReadTable {
  int fd;
  int64_t size;  // the file's size at the open
  unsigned char header[DB_HEADER_SIZE];
  int version;        // byte 0
  int64_t count;      // bytes 4-7, unsigned
  int header_length;  // bytes 8-9
  int record_length;  // bytes 10-11, the flag byte included
  // Records the file holds whole, at most count (0 when the header length
  // lies past the end or the record length is 0).
  int64_t whole;
};

// Open a table and decode its header; *t is closed after a failure.
int db_open_read(const char* path, DbReadTable* t);
// db_open_read with a shared lock on the table for as long as it is open
// (host/file_lock.h), waiting up to wait_seconds for it, and the database's
// journal settled first (db/settle.h, db_lock_table): DB_ERR_OPEN with
// lock->lock HOST_LOCK_BUSY when another program holds an exclusive lock on
// it (or its journal), or lock->unsettled when a journal is left that this
// program cannot settle.
int db_open_read_locked(const char* path, DbReadTable* t, double wait_seconds, DbLockOutcome* lock);
// Take fd (of the file layer, open for reading, for writing too or not) as
// the table *t, its header decoded as db_open_read decodes it: for a caller
// that opened and locked the file itself.  fd is closed after a failure;
// after DB_OK db_close_read closes it.
int db_open_read_fd(int fd, DbReadTable* t);
// Whole records that the file holds after the records its header counts,
// where its end mark belongs (a final 1Ah not counted); 0 when the byte after
// the last counted record is the end mark, as the engine leaves a table.
int64_t db_records_past_count(const DbReadTable* t);
// Closes the file when open; a closed table may be closed again.
void db_close_read(DbReadTable* t);
// Read count whole records from record first (from 1) into out (count *
// record_length bytes, flags included).  Returns the records read, fewer
// only at the end of the file, or -1 on a read error.
long db_read_records(const DbReadTable* t, int64_t first, long count, unsigned char* out);
// Read up to n bytes at offset of the table file; the count read, or -1.
long db_read_bytes(const DbReadTable* t, void* out, long n, int64_t offset);

// An open memo file, with two stretches of its bytes in memory: the window,
// which follows the texts forward, and the spill, which holds a text read
// on its own.  While the texts are read in the order they lie in the file
// (as a compacting copy, an import or the main program's appends leave
// them), the window reads the file once from its start to its end, in large
// reads of whole pages; a text that lies behind the window, or is longer
// than it, is read into the spill, and the window stays where it is, so a
// table whose texts lie out of order costs about a read of each text.
// Nothing is allocated per text once the spill has grown to the largest
// text read on its own.  fd is -1 when closed.
constexpr long DBT_READ_WINDOW = 1 << 18;
constexpr long DBT_READ_PAGE = 4096;  // the window starts at a multiple of it

struct DbtWindowRelease {
  void operator()(unsigned char* window) const;
};

struct DbReadMemo {
  int fd = -1;
  int64_t size = 0;         // the file's size at the open
  uint32_t next_block = 0;  // header bytes 0-3
  // DBT_READ_WINDOW bytes, page-aligned, allocated at the open; they hold
  // the file from window_start on.
  std::unique_ptr<unsigned char[], DbtWindowRelease> window;
  int64_t window_start = 0;
  long window_length = 0;
  // The file from spill_start on, spill_length bytes of it.
  std::vector<unsigned char> spill;
  int64_t spill_start = 0;
  long spill_length = 0;
  // No 1Ah lies from unmarked_from to the end of the file, whose data ends
  // at unmarked_data_end; found once, so that the texts of a memo file that
  // has lost its end marks are not each looked through to its end.
  int64_t unmarked_from = INT64_MAX;
  int64_t unmarked_data_end = INT64_MAX;
};

// Open a memo file and take next_block from its header; DB_ERR_EOF when it
// is shorter than its 512-byte header block.  *m is closed after a failure.
int dbt_open_read(const char* path, DbReadMemo* m);
// Closes the file when open and gives the buffers back; a closed memo file
// may be closed again.
void dbt_close_read(DbReadMemo* m);
// The first 1Ah at or after offset: DB_OK with its offset in *mark, DB_ERR_EOF
// when the file ends before one, DB_ERR_IO on a read error.
int dbt_read_find_mark(DbReadMemo* m, int64_t offset, int64_t* mark);
// As dbt_read_find_mark, looking only before limit (DB_ERR_EOF when no 1Ah
// lies in offset .. limit - 1).  A hole of a sparse file is skipped, not read:
// the time follows the file's data, not the size it claims, and so does the
// memory.  With DB_ERR_EOF, *data_end (when given) is where the text runs
// out: limit, or, when the file's data ends before limit (a hole runs from
// there to the end of the file), about there: in that hole, past the last
// data byte.  A hole with data after it is part of the text, zeros.  After
// DB_OK, dbt_read_span of offset .. *mark costs no read unless the text is
// longer than the window.
int dbt_read_find_mark_before(DbReadMemo* m, int64_t offset, int64_t limit, int64_t* mark, int64_t* data_end = nullptr);
// The text that starts at block, without its 1Ah: *text points to its bytes
// (valid until the next call on m), *length is their count.  DB_ERR_EOF when
// the file ends before a 1Ah (or the block is 0 or lies past the end), or
// the text would be 2 GiB or longer; DB_ERR_IO on a read error.
int dbt_read_text(DbReadMemo* m, int64_t block, const char** text, long* length);

// The bytes offset .. end - 1 of the memo file: *text points to them (valid
// until the next call on m), *length is their count.  DB_ERR_EOF when they
// do not lie within the file (or are 2 GiB or more), DB_ERR_IO on a read
// error.
int dbt_read_span(DbReadMemo* m, int64_t offset, int64_t end, const char** text, long* length);

// The bytes held from the start of the text at block on, without looking
// for its end, so that a caller can look for its end and for something else
// in one pass: *bytes, and *count of them; 0 when the text lies behind the
// bytes held or past the end of the file (dbt_read_text then reads it).
// The window moves on to a text that starts after it.  DB_OK, or DB_ERR_IO
// on a read error.  Valid until the next call on m.
int dbt_read_held(DbReadMemo* m, int64_t block, const char** bytes, long* count);

// True when a hole of a sparse file (a stretch without data, read as zeros)
// lies within the bytes from .. to - 1 of the memo file.
bool dbt_read_has_hole(const DbReadMemo* m, int64_t from, int64_t to);

// What a memo field (10 bytes) holds: blank, a block number (decimal digits
// with spaces around them; the engine writes them right-aligned), a zero, or
// none of these.
enum DbtPointer { DBT_POINTER_BLANK, DBT_POINTER_BLOCK, DBT_POINTER_NOT_NUMBER, DBT_POINTER_ZERO };
// Pre: field holds 10 bytes.  *block gets the number for DBT_POINTER_BLOCK.
int dbt_parse_pointer(const unsigned char* field, int64_t* block);

// A Pelmora database opened for reading only: the table's header as its file
// holds it, the records in batches, the memo texts through a window.  Nothing
// here writes to either file or changes their times beyond a read.
#pragma once
#include <cstdint>
#include <string>

#include "db/layout.h"

// The table file, its header decoded byte by byte and not yet judged.
struct SrcTable {
  int fd;                 // -1 when closed
  int64_t size;           // the file's size when it was opened
  unsigned char header[32];
  int version;            // byte 0
  int64_t count;          // bytes 4-7, unsigned
  int header_length;      // bytes 8-9
  int record_length;      // bytes 10-11
  // Records that the file holds whole, at most count (0 when the header
  // length lies past the end or the record length is 0).
  int64_t whole;
};

enum SrcResult { SRC_OK = 0, SRC_ERR_OPEN = 1, SRC_ERR_READ = 2, SRC_ERR_SHORT = 3 };

// Open a table for reading and decode its header.  SRC_ERR_OPEN when it
// cannot be opened, SRC_ERR_READ on a read error, SRC_ERR_SHORT when it is
// shorter than its 32-byte header.  The table is closed after a failure.
int src_open_table(const char* path, SrcTable* t);
void src_close_table(SrcTable* t);
// Read count whole records from record first (from 1) into out (count *
// record_length bytes, flags included).  Returns the records read, fewer
// only at the end of the file, or -1 on a read error.
long src_read_records(SrcTable* t, int64_t first, long count, unsigned char* out);
// Read n bytes at offset; returns the count read or -1.
long src_read_at(int fd, void* out, long n, int64_t offset);

// The name of a table's memo file: the last character replaced by T, or by
// t when it is a lower-case letter.
std::string src_memo_path(const char* table_path);

// A memo file open for reading, with a window of its bytes.
constexpr long SRC_MEMO_WINDOW = 1 << 20;
struct SrcMemo {
  int fd;  // -1 when closed
  int64_t size;
  uint32_t next_block;  // header bytes 0-3
  unsigned char* window;  // SRC_MEMO_WINDOW bytes, allocated at open
  int64_t window_start;
  long window_length;
  std::string spill;  // a text longer than the window, when one is read
};

// Open a memo file for reading and take next_block from its header.
// SRC_ERR_SHORT when it is shorter than its 512-byte header block.
int src_open_memo(const char* path, SrcMemo* m);
void src_close_memo(SrcMemo* m);
// Find the first 1Ah at or after offset.  Returns SRC_OK with its offset in
// *mark, SRC_ERR_SHORT when the file ends before one, SRC_ERR_READ on a read
// error.  Reading moves forward through the file in window-sized reads.
int src_memo_find_mark(SrcMemo* m, int64_t offset, int64_t* mark);
// The text that starts at block, without its 1Ah: *text points to its bytes
// (valid until the next call), *length is their count.  SRC_ERR_SHORT when
// the file ends before a 1Ah (or the block lies past its end).
int src_memo_text(SrcMemo* m, int64_t block, const char** text, long* length);

// What a SOURCELIST field (10 bytes) holds: blank, a block number (decimal
// digits with spaces around them; the layout writes them right-aligned), or
// neither.
enum SrcPointer { SRC_POINTER_BLANK, SRC_POINTER_BLOCK, SRC_POINTER_NOT_NUMBER, SRC_POINTER_ZERO };
// Pre: field holds 10 bytes.  *block gets the number for SRC_POINTER_BLOCK.
int src_parse_pointer(const unsigned char* field, int64_t* block);

// Pieces shared by the memo operations (memo.cpp, memo_store.cpp): the one
// block work area, the header rewrite and the limits every text obeys.
#pragma once
#include <cstdint>

#include "db/memo.h"
#include "host/file.h"

// Chunks on their way to one file, written together by gather_flush: the
// chunks lie back to back in the gather's own area (DBT_GATHER_CHUNKS chunks
// of up to DBT_BLOCK bytes), and one flush is one write.
constexpr int DBT_GATHER_CHUNKS = 128;
static_assert(DBT_GATHER_CHUNKS <= HOST_MAX_PIECES, "one gathered write per flush");
struct Gather {
  unsigned char area[DBT_GATHER_CHUNKS * DBT_BLOCK];
  HostPiece pieces[DBT_GATHER_CHUNKS];
  int count = 0;
  long used = 0;
};
// Room for one more chunk.
bool gather_room(const Gather* g);
// Where the next chunk is to be read to.
unsigned char* gather_next(Gather* g);
// Take the first n bytes at gather_next as the next chunk.
void gather_add(Gather* g, long n);
// Write the chunks gathered so far and start again empty.  False when the
// file did not take them all.
bool gather_flush(Gather* g, int fd);

// Byte offset of a block.  Pre: block >= 0.
inline int64_t dbt_offset(int32_t block) { return static_cast<int64_t>(block) * DBT_BLOCK; }

// Blocks that a text of `length` bytes (terminator included) occupies; a
// length of 0 counts as one block.
inline int32_t dbt_blocks(int32_t length) { return (length - 1) / DBT_BLOCK + 1; }

// Write block 0 as 512 zero bytes holding next_block in bytes 0-3.  The
// descriptor's position is moved.  Returns DB_OK or DB_ERR_IO.
int dbt_write_header(int fd, int32_t next_block);

// Position of the first 1Ah among the n bytes, or -1.
int dbt_find_mark(const unsigned char* bytes, long n);

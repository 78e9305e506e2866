// Pieces shared by the memo operations (memo.cpp, memo_store.cpp): the one
// block work area, the header rewrite and the limits every text obeys.
#pragma once
#include <cstdint>

#include "db/memo.h"

// The 512-byte work area that every memo transfer goes through; it also holds
// the header while it is written.
unsigned char* dbt_work();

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

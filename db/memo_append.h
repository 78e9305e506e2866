// Adding new memo texts at the end of a memo file, forced to the disk, so
// that a record may be pointed at them afterwards.
#pragma once
#include <cstdint>
#include <string_view>

#include "db/memo.h"

// Store count texts at the end of the memo file, one after the other from
// next_block, never over a text that is in the file: text k is its bytes up
// to and including a first 1Ah, else all its bytes and an added 1Ah, and
// starts at blocks[k].  Order of the writes:
//   1. every text in one write from block next_block, the file then ended
//      after the last text with one more 1Ah;
//   2. the header block with the new next_block;
//   3. the data forced to the disk.
// Only after DB_OK may a record name one of the blocks: a failure or a kill
// before it leaves the old texts and the old header (at worst with bytes
// beyond next_block, which the next store at the end writes over).
// DB_OK; DB_ERR_OPEN when not open; DB_ERR_NOROOM when the blocks would pass
// 2^31 - 1 (nothing written); DB_ERR_IO.  The handle's next_block follows the
// header on disk.
int dbt_append_texts(DbMemo* memo, const std::string_view* texts, int count, int32_t* blocks);

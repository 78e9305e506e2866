// The memo texts of a table read in the order of its records.  While the
// texts lie in the file in that order (as a compacting copy, an import or
// the main program's appends leave them), the file is read once from its
// start to its end in large reads; a text that lies behind the last read,
// or is longer than one read, is read on its own.  Nothing is allocated per
// text once the buffers have grown to the largest text.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pelmo/export_row.h"

constexpr long MEMO_STREAM_READ = 1 << 18;
constexpr long MEMO_STREAM_PAGE = 4096;

struct MemoStream {
  int fd = -1;
  int64_t size = 0;
  uint32_t next_block = 0;  // header bytes 0-3
  char* buffer = nullptr;   // MEMO_STREAM_READ bytes of the file from start
                            // (page-aligned)
  int64_t start = 0;
  long length = 0;
  GrowBuffer spill;  // a text read on its own
};

// Open a memo file for reading only and take next_block from its header.
// DB_OK, or DB_ERR_OPEN, DB_ERR_IO, DB_ERR_EOF (shorter than its
// 512-byte header block); closed again after a failure.
int memo_stream_open(MemoStream* m, const char* path);
void memo_stream_close(MemoStream* m);
// The text that starts at block, without its 1Ah: *text points to its bytes
// (valid until the next call), *length is their count.  DB_ERR_EOF when
// the file ends before a 1Ah (or the block lies past its end), DB_ERR_IO
// on a read error.
int memo_stream_text(MemoStream* m, int64_t block, const char** text, size_t* length);
// The bytes held from the start of the text at block on, without looking
// for its end (so that a caller can look for it and for something else in
// one pass): *bytes, and *count of them (0 when the text lies behind the
// bytes held or past the end of the file; memo_stream_text then reads it).
// DB_OK, or DB_ERR_IO on a read error.  Valid until the next call.
int memo_stream_held(MemoStream* m, int64_t block, const char** bytes, size_t* count);

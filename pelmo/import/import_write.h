// Records and their memo texts written at the ends of a table file and a
// memo file in large positioned writes, past what either file's header
// counts: nothing written here is seen by a reader until the caller
// rewrites the headers (the memo file's next block, then the table's
// count), after the bytes are forced to the disk.
//
// The bytes are those that appending one record at a time with the engine
// gives (db_append, dbt_write_append): each text from a block boundary,
// followed by 1Ah, then (when it is not the last) a second 1Ah and zero
// bytes to the next block boundary; the last text ends the memo file with
// its second 1Ah, the last record ends the table with one 1Ah.
//
// The writes go behind the caller (host/write_behind.h): the rows after a
// buffer are made while the system copies it.  So the descriptors are the
// writer's from import_writer_begin until import_writer_finish or
// import_writer_stop returns; neither file may be used, cut or closed
// before.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "db/layout.h"
#include "host/write_behind.h"

struct ImportWriter {
  int table_fd = -1;
  int memo_fd = -1;
  int64_t record_at = 0;    // table offset of the next record
  int32_t next_block = 0;   // memo block of the next text
  int64_t records = 0;      // records added
  int64_t texts = 0;        // texts added
  std::string table_bytes;  // not yet written, from table_from
  int64_t table_from = 0;
  std::string memo_bytes;  // not yet written, from memo_from
  int64_t memo_from = 0;
  size_t pad = 0;         // zero bytes the last text still needs after its 1Ah 1Ah (0: none)
  bool pad_mark = false;  // it still needs its second 1Ah
  bool failed = false;
  int error = 0;  // errno of the failure (0: not a write's)
  // Called once, when set, before the first byte goes to either file (a
  // refusal found before then has written nothing); false fails the writer.
  std::function<bool()> before_first_write;
  bool wrote = false;
  std::unique_ptr<HostWriteBehind> behind;
};

// Start writing at record offset record_at of the table and at block
// next_block of the memo file (both descriptors of the file layer).
void import_writer_begin(ImportWriter* w, int table_fd, int64_t record_at, int memo_fd, int32_t next_block);
// The blocks a text of n bytes takes (with its 1Ah).
inline int64_t import_text_blocks(size_t n) { return static_cast<int64_t>(n / 512 + 1); }
// Add a record (flag and image, 194 bytes) whose SOURCELIST is set to the
// block of text (n Shift-JIS bytes without 1Ah, stored after the texts
// before it).  with_text false: the record goes as it is, no text.
// False once a write has failed.
bool import_writer_add(ImportWriter* w, const unsigned char* record, const char* text, size_t n, bool with_text);
// Write what is pending and end both files (the table after its last
// record, the memo file after its last text), once every write is made.
// False when a write failed (w->error tells why).
bool import_writer_finish(ImportWriter* w);
// Stop writing: wait until the writes handed over are made, and write
// nothing more.  False when one failed.  Before the files are cut back or
// closed after a refusal or a failure.
bool import_writer_stop(ImportWriter* w);
// Write a memo file's next block (header bytes 0 to 3, the rest of its
// header as it is).  False on a failure.
bool import_write_memo_header(int memo_fd, int32_t next_block);

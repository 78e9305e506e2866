// Sample databases written directly, in large buffered writes, with exactly
// the bytes the table and memo engines would leave:
//   table: the header (version 131, today's date, count, 353, 194) and the
//          ten field descriptors as db/header.h encodes them, 0Dh, the
//          records, one 1Ah;
//   memo:  the header block with the final next_block, each text (with its
//          1Ah) at its block, one end mark after every text whose last block
//          has room for it (the engine's end mark, not overwritten by the next
//          text), zeros in the gaps, and the file ending after the last mark.
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "db/bytes.h"
#include "db/header.h"
#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/file.h"
#include "tools/sample_db.h"

namespace {

constexpr size_t FLUSH_AT = 1 << 20;

// One output file and the bytes not yet written to it.
struct Out {
  int fd = -1;
  std::vector<unsigned char> pending;
  int result = DB_OK;
};

// Write the pending bytes; after a failure they are dropped, so the buffer
// stays bounded while the caller runs on to its end.
void flush(Out* out) {
  long n = static_cast<long>(out->pending.size());
  if (out->result == DB_OK && n > 0 && host_file_write(out->fd, out->pending.data(), n) != n) out->result = DB_ERR_IO;
  out->pending.clear();
}

void put(Out* out, const void* bytes, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  out->pending.insert(out->pending.end(), p, p + n);
  if (out->pending.size() >= FLUSH_AT) flush(out);
}

void put_byte(Out* out, unsigned char c, size_t count = 1) {
  out->pending.insert(out->pending.end(), count, c);
  if (out->pending.size() >= FLUSH_AT) flush(out);
}

// Both files being written and the memo file's bookkeeping.
struct Writer {
  Out table;
  Out memo;
  int64_t memo_end = DBT_BLOCK;  // end of the bytes queued for the memo file
  bool mark_due = true;          // an end mark stands at memo_end
  int32_t next_block = 1;
  int32_t record_count = 0;
};

void table_header(unsigned char header[DB_HEADER_SIZE], int32_t count) {
  std::memset(header, 0, DB_HEADER_SIZE);
  DbHeader h{};
  h.version = DB_VERSION_MEMO;
  db_header_set_date(&h, dos_today());
  h.record_count = static_cast<uint32_t>(count);
  h.header_length = LAYOUT_HEADER_LENGTH;
  h.record_length = LAYOUT_RECORD_LENGTH;
  db_header_encode(h, header);
}

int begin(Writer* w, const char* dbf_path) {
  w->table.fd = host_file_create(dbf_path);
  if (w->table.fd < 0) return DB_ERR_OPEN;
  std::string memo_path = name_memo_of(dbf_path);
  w->memo.fd = host_file_create(memo_path.c_str());
  if (w->memo.fd < 0) return DB_ERR_OPEN;
  unsigned char header[DB_HEADER_SIZE];
  table_header(header, 0);
  put(&w->table, header, sizeof header);
  for (const FieldSpec& f : LAYOUT_FIELDS) {
    unsigned char d[DB_DESCRIPTOR_SIZE];
    db_descriptor_encode(f, d);
    put(&w->table, d, sizeof d);
  }
  put_byte(&w->table, DB_HEADER_END);
  put_byte(&w->memo, 0, DBT_BLOCK);
  return DB_OK;
}

// Queue a memo text at next_block the way dbt_write_append stores it; returns
// its block.
int32_t add_text(Writer* w, const char* data, size_t n) {
  const void* hit = std::memchr(data, EOF_MARK, n);
  size_t text = hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) + 1 : n;
  int32_t length = static_cast<int32_t>(text + (hit ? 0 : 1));
  int32_t block = w->next_block;
  int64_t at = static_cast<int64_t>(block) * DBT_BLOCK;
  if (at > w->memo_end) {
    if (w->mark_due) put_byte(&w->memo, EOF_MARK);
    int64_t gap = at - w->memo_end - (w->mark_due ? 1 : 0);
    put_byte(&w->memo, 0, static_cast<size_t>(gap));
  }
  put(&w->memo, data, text);
  if (!hit) put_byte(&w->memo, EOF_MARK);
  w->memo_end = at + length;
  w->mark_due = true;
  w->next_block = block + (length - 1) / DBT_BLOCK + 1;
  return block;
}

// Why the limit: the table engine refuses an append that would carry the file
// (its end mark included) past 2^31 - 1 bytes, so the direct writer does too.
void add_record(Writer* w, char flag, const std::string& image) {
  int64_t end = LAYOUT_HEADER_LENGTH + static_cast<int64_t>(w->record_count + 1) * LAYOUT_RECORD_LENGTH + 1;
  if (end > INT32_MAX) {
    if (w->table.result == DB_OK) w->table.result = DB_ERR_FULL;
    return;
  }
  put_byte(&w->table, static_cast<unsigned char>(flag));
  put(&w->table, image.data(), image.size());
  ++w->record_count;
}

void add_file_record(Writer* w, const SampleRecord& r) {
  if (r.raw_image.size() == static_cast<size_t>(LAYOUT_IMAGE_LENGTH)) {
    add_record(w, r.flag, r.raw_image);
    return;
  }
  int32_t block = r.blank_sourcelist ? 0 : add_text(w, r.memo.data(), r.memo.size());
  add_record(w, r.flag, sample_record_image(r, block));
}

void add_leading_records(Writer* w, const SampleDb& db) {
  add_record(w, db.caption_flag_marked ? '*' : ' ', sample_caption_image(db));
  if (db.help_record) {
    add_text(w, LAYOUT_HELP_TEXT, std::strlen(LAYOUT_HELP_TEXT));
    add_record(w, db.help_flag, sample_help_image());
  }
}

// Rewrite a header at offset 0 after everything else is out.
int rewrite_head(Out* out, const unsigned char* bytes, long n) {
  if (host_file_seek(out->fd, 0, SEEK_SET) != 0) return DB_ERR_IO;
  return host_file_write(out->fd, bytes, n) == n ? DB_OK : DB_ERR_IO;
}

// Flush, write the final headers and close both files; the first failure wins.
int finish(Writer* w, int result) {
  if (result == DB_OK && w->table.fd >= 0 && w->memo.fd >= 0) {
    put_byte(&w->table, EOF_MARK);
    if (w->mark_due) put_byte(&w->memo, EOF_MARK);
    flush(&w->table);
    flush(&w->memo);
    result = w->table.result != DB_OK ? w->table.result : w->memo.result;
    if (result == DB_OK) {
      unsigned char header[DB_HEADER_SIZE];
      table_header(header, w->record_count);
      result = rewrite_head(&w->table, header, sizeof header);
    }
    if (result == DB_OK) {
      unsigned char block0[DBT_BLOCK] = {};
      le_put32(block0, static_cast<uint32_t>(w->next_block));
      result = rewrite_head(&w->memo, block0, DBT_BLOCK);
    }
  }
  for (Out* out : {&w->table, &w->memo}) {
    if (out->fd >= 0 && host_file_close(out->fd) != 0 && result == DB_OK) result = DB_ERR_IO;
  }
  return result;
}

}  // namespace

int sample_build_direct(const char* dbf_path, const SampleDb& db) {
  for (const SampleRecord& r : db.records) {
    if (r.memo.size() > SAMPLE_MEMO_MAX) return DB_ERR_FORMAT;
  }
  Writer w;
  int result = begin(&w, dbf_path);
  if (result == DB_OK) {
    add_leading_records(&w, db);
    for (const SampleRecord& r : db.records) add_file_record(&w, r);
  }
  return finish(&w, result);
}

int sample_build_generated(const char* dbf_path, int32_t n, int mark_every, SampleMemo memo, uint32_t seed) {
  if (n < static_cast<int32_t>(SAMPLE_DIRECT_MIN)) {
    return sample_build(dbf_path, sample_generate(n, mark_every, memo, seed));
  }
  Writer w;
  int result = begin(&w, dbf_path);
  if (result == DB_OK) {
    SampleDb leading;
    add_leading_records(&w, leading);
    SampleRecord r;
    for (int32_t i = 0; i < n && w.table.result == DB_OK && w.memo.result == DB_OK; ++i) {
      sample_generate_record(i, mark_every, memo, seed, &r);
      add_file_record(&w, r);
    }
  }
  return finish(&w, result);
}

#include "pelmo/import/import_write.h"

#include <cerrno>
#include <cstring>

#include "db/bytes.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/file.h"
#include "host/file_sync.h"

namespace {

// Bytes gathered before a write; each write is then sent on to the disk
// (host_file_start_writeback), so the final sync finds little left to do.
constexpr size_t FLUSH_AT = 4u << 20;

// Before the first write: the writer's hook, once.
bool may_write(ImportWriter* w) {
  if (w->failed) return false;
  if (!w->wrote) {
    w->wrote = true;
    if (w->before_first_write && !w->before_first_write()) {
      w->failed = true;
      w->error = 0;
      return false;
    }
  }
  return true;
}

// Mark the writer failed by a write, with its errno.
void fail(ImportWriter* w) {
  w->failed = true;
  w->error = errno;
}

// Hand the pending bytes of one file (at *from of fd) to the writes behind.
bool flush(ImportWriter* w, int fd, int64_t* from, std::string* bytes) {
  if (bytes->empty()) return !w->failed;
  const int64_t n = static_cast<int64_t>(bytes->size());
  if (!w->behind) {
    w->failed = true;  // stopped: nothing more is written
  } else if (may_write(w) && !host_write_behind_put(w->behind.get(), fd, *from, bytes)) {
    fail(w);
  }
  *from += n;
  bytes->clear();
  return !w->failed;
}

bool flush_table(ImportWriter* w) { return flush(w, w->table_fd, &w->table_from, &w->table_bytes); }
bool flush_memo(ImportWriter* w) { return flush(w, w->memo_fd, &w->memo_from, &w->memo_bytes); }

// The rest of the text before: its second 1Ah and the zeros to the boundary.
void pad_last_text(ImportWriter* w) {
  if (w->pad_mark) w->memo_bytes.push_back(static_cast<char>(EOF_MARK));
  w->memo_bytes.append(w->pad, '\0');
  w->pad_mark = false;
  w->pad = 0;
}

}  // namespace

void import_writer_begin(ImportWriter* w, int table_fd, int64_t record_at, int memo_fd, int32_t next_block) {
  *w = ImportWriter{};
  w->table_fd = table_fd;
  w->memo_fd = memo_fd;
  w->record_at = w->table_from = record_at;
  w->next_block = next_block;
  w->memo_from = static_cast<int64_t>(next_block) * DBT_BLOCK;
  w->behind = std::make_unique<HostWriteBehind>();
}

bool import_writer_add(ImportWriter* w, const unsigned char* record, const char* text, size_t n, bool with_text) {
  const size_t at = w->table_bytes.size();
  w->table_bytes.append(reinterpret_cast<const char*>(record), LAYOUT_RECORD_LENGTH);
  if (with_text) {
    // The block number right-aligned in the ten bytes, as "%10ld" writes it
    // (the record came with the field blank); without printf, once a row.
    char* field = &w->table_bytes[at + 1 + static_cast<size_t>(LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset)];
    std::memset(field, ' ', 10);
    int digit = 9;
    for (uint32_t b = static_cast<uint32_t>(w->next_block); digit >= 0; b /= 10) {
      field[digit--] = static_cast<char>('0' + b % 10);
      if (b < 10) break;
    }
    pad_last_text(w);
    w->memo_bytes.append(text, n);
    w->memo_bytes.push_back(static_cast<char>(EOF_MARK));
    const int64_t blocks = import_text_blocks(n);
    const size_t room = static_cast<size_t>(blocks * DBT_BLOCK) - (n + 1);
    w->pad_mark = room > 0;
    w->pad = room > 0 ? room - 1 : 0;
    w->next_block = static_cast<int32_t>(w->next_block + blocks);
    ++w->texts;
    if (w->memo_bytes.size() >= FLUSH_AT) flush_memo(w);
  }
  ++w->records;
  w->record_at += LAYOUT_RECORD_LENGTH;
  if (w->table_bytes.size() >= FLUSH_AT) flush_table(w);
  return !w->failed;
}

bool import_writer_finish(ImportWriter* w) {
  // The end marks: one 1Ah after the last record, the second 1Ah of the
  // last text (or, with no text added, nothing: the memo file stays as it
  // ends).  Each file is cut after its mark.
  w->table_bytes.push_back(static_cast<char>(EOF_MARK));
  const bool any_text = w->texts > 0;
  if (any_text) w->memo_bytes.push_back(static_cast<char>(EOF_MARK));
  w->pad = 0;
  w->pad_mark = false;
  flush_table(w);
  if (any_text) flush_memo(w);
  if (!import_writer_stop(w)) return false;
  // Each file's position stands after its last byte written.
  if (host_file_cut(w->table_fd) != 0 || (any_text && host_file_cut(w->memo_fd) != 0)) {
    fail(w);
    return false;
  }
  return true;
}

bool import_writer_stop(ImportWriter* w) {
  if (w->behind && host_write_behind_wait(w->behind.get()) != 0 && !w->failed) fail(w);
  w->behind.reset();
  return !w->failed;
}

bool import_write_memo_header(int memo_fd, int32_t next_block) {
  unsigned char bytes[4];
  le_put32(bytes, static_cast<uint32_t>(next_block));
  return host_file_seek(memo_fd, 0, SEEK_SET) == 0 && host_file_write(memo_fd, bytes, 4) == 4;
}

// The new files of a repair, written in large pieces: records in batches,
// the memo file's old bytes a chunk at a time, skipping holes.
#include "pelmo/repair/repair_build.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "db/layout.h"
#include "db/memo.h"
#include "host/file.h"

namespace {

// A count of records, where CHUNK is a count of bytes. Both only bound the buffers, so the files
// come out the same whatever their values.
constexpr long BATCH = 2048;
constexpr long CHUNK = 1 << 20;

// Seeks before each write, so callers may leave gaps. With n 0 it succeeds without moving the file
// position.
bool write_at(int fd, int64_t at, const void* bytes, long n) {
  return n == 0 || (host_file_seek(fd, at, SEEK_SET) == at && host_file_write(fd, bytes, n) == n);
}

// Copy the bytes from .. to - 1 of src to dst from dst_at on.  What a hole
// of src holds is not read or written: the caller gives dst its size.
bool copy_span(int src, int64_t from, int64_t to, int dst, int64_t dst_at) {
  // At least one byte even for an empty span, which then skips the loop and succeeds.
  std::vector<unsigned char> chunk(static_cast<size_t>(std::min<int64_t>(CHUNK, std::max<int64_t>(to - from, 1))));
  int64_t at = from;
  while (at < to) {
    const int64_t data = host_file_next_data(src, at);
    // No data before the end of the span means the rest is a hole, which counts as copied.
    if (data < 0 || data >= to) return true;
    at = std::max(at, data);
    const long want = static_cast<long>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), to - at));
    const long got = host_file_pread(src, chunk.data(), want, at);
    // Keeps each byte's distance from the start of the span, so a skipped hole leaves an equal
    // gap: with from 1000 and dst_at 5000, data found at 1300 lands at 5300. A short read is
    // written as it came and the loop goes on behind it; a read of nothing inside the span is a
    // failure.
    if (got <= 0 || !write_at(dst, dst_at + (at - from), chunk.data(), got)) return false;
    at += got;
  }
  return true;
}

// The file ends at size: cut there, or made that long (a hole at its end).
bool end_at(int fd, int64_t size) { return host_file_seek(fd, size, SEEK_SET) == size && host_file_cut(fd) == 0; }

// Changes one record in the batch buffer. The record starts with its flag byte and the image
// follows at record + 1, so e.offset counts from the flag but the layout's field offsets count
// from the image.
void apply(const RepairEdit& e, unsigned char* record) {
  switch (e.op) {
    case REPAIR_EDIT_BYTE: record[e.offset] = static_cast<unsigned char>(e.value); return;
    case REPAIR_EDIT_POINTER: {
      char text[11];
      layout_format_block(text, static_cast<int32_t>(e.value));
      // Ten of the eleven bytes: the terminator would overwrite the byte after the field.
      std::memcpy(record + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset, text, 10);
      return;
    }
    case REPAIR_EDIT_CAPTION_RECORD: {
      const char* values[LAYOUT_FIELD_COUNT] = {};
      for (int i = 0; i < LAYOUT_CAPTION_COUNT; ++i) values[LAYOUT_FIRST_CAPTION_FIELD + i] = LAYOUT_CAPTIONS[i];
      char image[LAYOUT_RECORD_LENGTH];
      layout_format_record(image, values);
      record[0] = ' ';
      std::memcpy(record + 1, image, LAYOUT_IMAGE_LENGTH);
      return;
    }
    case REPAIR_EDIT_HELP_RECORD: {
      char block[11];
      layout_format_block(block, static_cast<int32_t>(e.value));
      const char* values[LAYOUT_FIELD_COUNT] = {LAYOUT_HELP_NAME, "", "", "", LAYOUT_HELP_NOTICE};
      // Only the pointer to block is stored, so block must outlive the layout_format_record call.
      values[LAYOUT_SOURCELIST_FIELD] = block;
      char image[LAYOUT_RECORD_LENGTH];
      layout_format_record(image, values);
      record[0] = ' ';
      std::memcpy(record + 1, image, LAYOUT_IMAGE_LENGTH);
      return;
    }
  }
}

}  // namespace

// Only the header is placed by a seek; batches and end mark follow at the file position. The
// plan's edits must be in ascending record order, since one iterator passes over them once across
// all batches.
bool repair_write_table(const DbReadTable& old, const RepairPlan& plan, int fd) {
  if (!write_at(fd, 0, plan.header, LAYOUT_HEADER_LENGTH)) return false;
  std::vector<unsigned char> batch(static_cast<size_t>(BATCH) * LAYOUT_RECORD_LENGTH);
  auto edit = plan.edits.begin();
  for (int64_t first = 1; first <= plan.count; first += BATCH) {
    const long want = static_cast<long>(std::min<int64_t>(BATCH, plan.count - first + 1));
    // How many of the batch's records exist in the old file. With count 5000 and copied 4999, the
    // batch from 4097 wants 904 and reads 903; a batch wholly past copied clamps to 0.
    const long from_old = static_cast<long>(std::clamp<int64_t>(plan.copied - first + 1, 0, want));
    const long bytes = from_old * LAYOUT_RECORD_LENGTH;
    if (from_old > 0 &&
        db_read_bytes(&old, batch.data(), bytes, plan.data_start + (first - 1) * LAYOUT_RECORD_LENGTH) != bytes)
      return false;
    // Added records start as spaces, flag included, so no bytes of the previous batch remain in
    // them before the edits fill them.
    std::memset(batch.data() + bytes, ' ', static_cast<size_t>((want - from_old) * LAYOUT_RECORD_LENGTH));
    for (; edit != plan.edits.end() && edit->record < first + want; ++edit)
      apply(*edit, batch.data() + (edit->record - first) * LAYOUT_RECORD_LENGTH);
    if (host_file_write(fd, batch.data(), want * LAYOUT_RECORD_LENGTH) != want * LAYOUT_RECORD_LENGTH) return false;
  }
  const unsigned char mark = EOF_MARK;
  return host_file_write(fd, &mark, 1) == 1 && end_at(fd, plan.table_size);
}

bool repair_write_memo(DbReadMemo* old, const RepairPlan& plan, int fd) {
  if (!plan.memo_changes) return copy_span(old->fd, 0, old->size, fd, 0) && end_at(fd, old->size);
  const unsigned char mark = EOF_MARK;
  // Old blocks keep their offsets, so record pointers to texts that stay still hold.
  if (!write_at(fd, 0, plan.memo_header, DBT_BLOCK) ||
      !copy_span(old->fd, DBT_BLOCK, plan.memo_copy_end, fd, DBT_BLOCK))
    return false;
  // Must follow the copy, which would otherwise put the old byte back over the mark.
  if (plan.memo_mark_at >= 0 && !write_at(fd, plan.memo_mark_at, &mark, 1)) return false;
  for (const RepairText& t : plan.texts) {
    const int64_t at = t.block * DBT_BLOCK;
    int64_t length = 0;
    switch (t.kind) {
      case REPAIR_TEXT_EMPTY: break;
      case REPAIR_TEXT_COPY:
        length = t.length;
        // Why to the end of the copy: a hole of the old text is zeros here.
        if (!copy_span(old->fd, t.offset, t.offset + t.length, fd, at)) return false;
        break;
      case REPAIR_TEXT_HELP:
        length = static_cast<int64_t>(std::strlen(LAYOUT_HELP_TEXT));
        if (!write_at(fd, at, LAYOUT_HELP_TEXT, static_cast<long>(length))) return false;
        break;
    }
    // The mark goes directly behind the text; an empty text has length 0 and gets it as its
    // block's first byte.
    if (!write_at(fd, at + length, &mark, 1)) return false;
  }
  if (plan.memo_spare_at >= 0 && !write_at(fd, plan.memo_spare_at, &mark, 1)) return false;
  return end_at(fd, plan.memo_size);
}

bool repair_write_kept(const DbReadTable& old, const DbReadMemo& memo, const RepairPlan& plan, const char* database,
                       int fd) {
  std::string line = std::string("pelmo repair: bytes of ") + database +
                     " that the repaired database does not hold, each piece after a line that says what it is\n";
  // Tracked by hand because copy_span can skip a hole and leave the file position short of the
  // piece's end.
  int64_t at = 0;
  if (!write_at(fd, at, line.data(), static_cast<long>(line.size()))) return false;
  at += static_cast<int64_t>(line.size());
  for (const RepairKept& k : plan.kept) {
    // The length tells where a piece ends, as its bytes may themselves contain line feeds or
    // dashes.
    line = "--- " + repair_kept_text(k) + " (" + std::to_string(k.length) + (k.length == 1 ? " byte)\n" : " bytes)\n");
    if (!write_at(fd, at, line.data(), static_cast<long>(line.size()))) return false;
    at += static_cast<int64_t>(line.size());
    // k.offset counts within the file the piece came from, so the kind must select the matching
    // descriptor.
    const bool in_memo = k.kind == REPAIR_KEPT_MEMO_HEADER || k.kind == REPAIR_KEPT_TEXT;
    if (!copy_span(in_memo ? memo.fd : old.fd, k.offset, k.offset + k.length, fd, at)) return false;
    at += k.length;
    if (!write_at(fd, at, "\n", 1)) return false;
    at += 1;
  }
  return end_at(fd, at);
}

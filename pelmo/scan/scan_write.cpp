#include "pelmo/scan/scan_write.h"

#include <cstring>
#include <string>
#include <string_view>

#include "db/layout.h"
#include "db/memo.h"
#include "host/fault.h"
#include "pelmo/scan/scan_path.h"

int scan_write(EditDb* db, const ScanWalk& walk, const std::vector<ScanRecord>& records, const ScanChange& change,
               const ScanWriteAsk& ask) {
  fault_step(SCAN_STEP_WRITING);
  const bool mark_missing = ask.mark_missing;
  const size_t count = change.added.size();
  std::vector<std::string> texts(count);
  std::vector<std::string_view> views(count);
  std::string form;
  for (size_t k = 0; k < count; ++k) {
    const std::string& path = walk.files[change.added[k].file].path;
    form.clear();
    scan_path_form(path.data(), path.size(), &form, ask.forms);
    texts[k] = scan_path_text(form);
    views[k] = texts[k];
  }
  // Why counted first: a disk that fills on the way takes everything back,
  // but need not be filled at all.  The changed records' bytes go through
  // the journal, so they count too.
  int64_t need = static_cast<int64_t>(count) * LAYOUT_RECORD_LENGTH;
  for (const std::string& t : texts) need += static_cast<int64_t>((t.size() / DBT_BLOCK + 1) * DBT_BLOCK);
  need += static_cast<int64_t>(change.updated.size() + (mark_missing ? change.gone.size() : 0)) * LAYOUT_RECORD_LENGTH;
  if (int status = edit_check_room(db, need)) return status;
  std::vector<int32_t> blocks(count, 0);
  if (count > 0) {
    if (int status = edit_store_texts(db, views.data(), static_cast<int>(count), blocks.data())) return status;
  }
  std::vector<unsigned char> added(count * LAYOUT_RECORD_LENGTH, ' ');
  for (size_t k = 0; k < count; ++k) {
    unsigned char* image = &added[k * LAYOUT_RECORD_LENGTH + 1];
    const ScanAdd& a = change.added[k];
    std::memcpy(image + LAYOUT_FIELD_AT[0].offset, a.name, sizeof a.name);
    std::memcpy(image + LAYOUT_FIELD_AT[1].offset, a.status, sizeof a.status);
    assign_apply(ask.tags, image);
    char field[11];
    layout_format_block(field, blocks[k]);
    std::memcpy(image + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset, field, 10);
  }
  // Why no read of the records: the catalogue's reading of them, under the
  // same lock, gave their status fields; was and now differ in those bytes
  // alone, and edit_write writes the bytes that differ.
  for (const ScanUpdate& u : change.updated) {
    EditRecord was, now;
    std::memset(was, ' ', sizeof was);
    std::memcpy(now, was, sizeof now);
    const ScanRecord& r = records[u.record];
    std::memcpy(was + 1 + LAYOUT_FIELD_AT[1].offset, r.status, sizeof r.status);
    std::memcpy(now + 1 + LAYOUT_FIELD_AT[1].offset, u.status, sizeof u.status);
    if (int status = edit_write(db, r.number, was, now)) return status;
  }
  if (mark_missing) {
    // Gone records are unmarked ones: their flag goes from a space to *.
    for (size_t r : change.gone) {
      EditRecord was, now;
      std::memset(was, ' ', sizeof was);
      std::memcpy(now, was, sizeof now);
      now[0] = '*';
      if (int status = edit_write(db, records[r].number, was, now)) return status;
    }
  }
  if (count > 0) return edit_append(db, added.data(), static_cast<int32_t>(count));
  return 0;
}

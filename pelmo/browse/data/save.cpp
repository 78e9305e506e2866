#include "pelmo/browse/data/save.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "pelmo/cli/commands.h"
#include "pelmo/edit/record_edit.h"

namespace {

// The last line of the messages the record edits kept.
std::string last_line(const std::string& messages) {
  std::string s = messages;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  const size_t nl = s.rfind('\n');
  return nl == std::string::npos ? s : s.substr(nl + 1);
}

}  // namespace

SaveOutcome browse_save(const char* path, PendingEdits* p) {
  SaveOutcome out;
  if (p->records.empty()) return out;
  bool any_memo = false;
  for (const auto& [rec, r] : p->records) any_memo = any_memo || r.memo_changed;

  std::string messages;
  EditDb db;
  db.messages = &messages;
  if (edit_open(&db, "browse", path, any_memo, 0) != 0) {
    out.busy = messages.find("in use by another process") != std::string::npos;
    out.failure = last_line(messages);
    return out;
  }
  // The check: each record as the file holds it now against what was read.
  struct Write {
    int32_t rec;
    EditRecord disk, now;
    const std::string* memo;  // null: the text stays
  };
  std::vector<Write> writes;
  for (auto& [rec, r] : p->records) {
    Write w{rec, {}, {}, r.memo_changed ? &r.memo : nullptr};
    if (edit_check_file_record(&db, rec) != 0 || edit_read(&db, rec, w.disk) != 0) {
      out.failure = last_line(messages);
      edit_close(&db, PELMO_FAILED);
      return out;
    }
    if (std::memcmp(w.disk, r.read, sizeof w.disk) != 0) {
      r.conflict = true;
      std::memcpy(r.disk, w.disk, sizeof r.disk);
      ++out.conflicts;
      continue;
    }
    r.conflict = false;
    std::memcpy(w.now, r.now, sizeof w.now);
    writes.push_back(w);
  }
  // The new texts, all in one store, forced to the disk before any record
  // is pointed at them.
  std::vector<std::string_view> texts;
  std::vector<size_t> of;
  for (size_t k = 0; k < writes.size(); ++k) {
    if (!writes[k].memo) continue;
    texts.emplace_back(*writes[k].memo);
    of.push_back(k);
  }
  if (!texts.empty()) {
    std::vector<int32_t> blocks(texts.size());
    if (edit_store_texts(&db, texts.data(), static_cast<int>(texts.size()), blocks.data()) != 0) {
      out.failure = last_line(messages);
      edit_close(&db, PELMO_FAILED);
      return out;
    }
    for (size_t t = 0; t < of.size(); ++t) edit_point_at_block(writes[of[t]].now, blocks[t]);
  }
  for (const Write& w : writes) {
    if (edit_write(&db, w.rec, w.disk, w.now) != 0) {
      // Everything written is taken back: the save is all or nothing.
      out.failure = last_line(messages);
      edit_close(&db, PELMO_FAILED);
      return out;
    }
  }
  if (edit_close(&db, PELMO_OK) != PELMO_OK) {
    out.failure = last_line(messages);
    // A change left in its journal is finished by the next program that
    // opens the database (the browser itself, right after): it is saved.
    if (!db.change_stands) return out;
  }
  for (const Write& w : writes) pending_saved(p, w.rec);
  out.written = static_cast<int>(writes.size());
  if (out.written > 0) pending_forget_history(p);
  return out;
}

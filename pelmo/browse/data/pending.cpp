#include "pelmo/browse/data/pending.h"

#include <cstring>
#include <string_view>

#include "pelmo/edit/file_record.h"

namespace {

// The bytes without the spaces around them.
std::string_view without_spaces(const char* bytes, size_t n) {
  std::string_view v(bytes, n);
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  return v;
}

// Record rec's change, made from `read` when it has none; its state before
// is kept for the action's undo (once per action).
PendingRecord& touch(PendingEdits* p, int32_t rec, const unsigned char* read) {
  if (p->undo.empty()) p->undo.emplace_back();
  std::vector<PendingEdits::Before>& step = p->undo.back();
  auto it = p->records.find(rec);
  bool seen = false;
  for (const PendingEdits::Before& b : step) seen = seen || b.rec == rec;
  if (!seen) {
    PendingEdits::Before b{rec, it != p->records.end(), {}};
    if (b.existed) b.state = it->second;
    step.push_back(std::move(b));
  }
  if (it == p->records.end()) {
    PendingRecord r;
    std::memcpy(r.read, read, sizeof r.read);
    std::memcpy(r.now, read, sizeof r.now);
    it = p->records.emplace(rec, std::move(r)).first;
  }
  return it->second;
}

// A record that holds what it held when read, without a new text, has no
// change left.
void settle(PendingEdits* p, int32_t rec) {
  auto it = p->records.find(rec);
  if (it != p->records.end() && !it->second.memo_changed && !it->second.conflict &&
      std::memcmp(it->second.read, it->second.now, sizeof it->second.now) == 0)
    p->records.erase(it);
}

}  // namespace

const PendingRecord* pending_find(const PendingEdits& p, int32_t rec) {
  auto it = p.records.find(rec);
  return it == p.records.end() ? nullptr : &it->second;
}

const unsigned char* pending_view(const PendingEdits& p, int32_t rec, const unsigned char* read) {
  if (p.records.empty()) return read;
  const PendingRecord* r = pending_find(p, rec);
  return r ? r->now : read;
}

void pending_begin(PendingEdits* p) {
  if (p->undo.empty() || !p->undo.back().empty()) p->undo.emplace_back();
}

void pending_set_field(PendingEdits* p, int32_t rec, const unsigned char* read, int field, const char* value) {
  PendingRecord& r = touch(p, rec, read);
  const LayoutField& f = LAYOUT_FIELD_AT[static_cast<size_t>(field)];
  unsigned char* at = r.now + 1 + f.offset;
  std::memcpy(at, value, static_cast<size_t>(f.width));
  // A size stands right-aligned, as pelmo set, add and scan place one; a
  // size that reads as the one read (spaces around aside) keeps its bytes.
  if (field == FILE_SIZE_FIELD) {
    const char* was = reinterpret_cast<const char*>(r.read + 1 + f.offset);
    if (without_spaces(value, FILE_SIZE_WIDTH) == without_spaces(was, FILE_SIZE_WIDTH)) {
      std::memcpy(at, was, FILE_SIZE_WIDTH);
    } else {
      file_size_put(value, FILE_SIZE_WIDTH, reinterpret_cast<char*>(at));
    }
  }
  settle(p, rec);
}

void pending_set_flag(PendingEdits* p, int32_t rec, const unsigned char* read, unsigned char flag) {
  touch(p, rec, read).now[0] = flag;
  settle(p, rec);
}

void pending_set_memo(PendingEdits* p, int32_t rec, const unsigned char* read, const std::string& memo) {
  PendingRecord& r = touch(p, rec, read);
  r.memo_changed = true;
  r.memo = memo;
}

bool pending_undo(PendingEdits* p) {
  while (!p->undo.empty() && p->undo.back().empty()) p->undo.pop_back();
  if (p->undo.empty()) return false;
  std::vector<PendingEdits::Before> step = std::move(p->undo.back());
  p->undo.pop_back();
  for (auto it = step.rbegin(); it != step.rend(); ++it) {
    if (it->existed) {
      p->records[it->rec] = std::move(it->state);
    } else {
      p->records.erase(it->rec);
    }
  }
  return true;
}

size_t pending_count(const PendingEdits& p) { return p.records.size(); }

size_t pending_conflicts(const PendingEdits& p) {
  size_t n = 0;
  for (const auto& [rec, r] : p.records) n += r.conflict ? 1 : 0;
  return n;
}

void pending_keep_mine(PendingEdits* p, int32_t rec) {
  auto it = p->records.find(rec);
  if (it == p->records.end() || !it->second.conflict) return;
  PendingRecord& r = it->second;
  // The change is made again on what the file holds: each field this
  // browser changed (and the flag) gets its value whole, the others keep
  // the other program's.
  unsigned char merged[LAYOUT_RECORD_LENGTH];
  std::memcpy(merged, r.disk, sizeof merged);
  if (r.now[0] != r.read[0]) merged[0] = r.now[0];
  for (const LayoutField& f : LAYOUT_FIELD_AT) {
    const size_t at = static_cast<size_t>(1 + f.offset), width = static_cast<size_t>(f.width);
    if (std::memcmp(r.now + at, r.read + at, width) != 0) std::memcpy(merged + at, r.now + at, width);
  }
  std::memcpy(r.read, r.disk, sizeof r.read);
  std::memcpy(r.now, merged, sizeof r.now);
  r.conflict = false;
  settle(p, rec);
}

void pending_take_theirs(PendingEdits* p, int32_t rec) { p->records.erase(rec); }

void pending_saved(PendingEdits* p, int32_t rec) { p->records.erase(rec); }

void pending_forget_history(PendingEdits* p) { p->undo.clear(); }

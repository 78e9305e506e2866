#include "pelmo/browse/actions.h"

void act_say(BrowseState* st, const std::string& text, MessageKind kind) {
  st->message = text;
  st->message_kind = kind;
}

void act_refuse(BrowseState* st, const std::string& why) {
  act_say(st, why, MESSAGE_ERROR);
  st->bell = true;
}

bool act_busy(BrowseState* st) {
  if (st->work.kind == WORK_NONE && st->queue.empty()) return false;
  act_refuse(st, st->work.kind == WORK_BASE ? "the table is still being read" : "busy: Esc stops the work under way");
  return true;
}

bool act_writable(BrowseState* st) {
  if (!st->read_only) return true;
  act_refuse(st, st->asked_read_only ? "read-only: opened with --read-only"
                                     : "read-only: you may not write " + st->source.path);
  return false;
}

void act_order(BrowseState* st, WorkKind kind, const BrowseQuery& q, int field, bool descending) {
  st->queue.push_back({kind, q, field, descending});
  browse_work(st, 0);
}

bool act_current_record(BrowseState* st, int32_t* rec, unsigned char* read) {
  *rec = view_current(st->view);
  if (*rec == 0) return false;
  if (!source_read(&st->source, *rec, read)) {
    act_refuse(st, "record " + std::to_string(*rec) + " cannot be read");
    return false;
  }
  return true;
}

void act_open_prompt(BrowseState* st, PromptKind kind, const std::string& value, int room) {
  st->prompt = Prompt{};
  st->prompt.kind = kind;
  edit_line_start(&st->prompt.line, value.data(), value.size(), room);
}

std::vector<int32_t> act_selected(const BrowseState& st) {
  std::vector<int32_t> recs;
  for (size_t w = 0; w < st.selected.size(); ++w)
    for (uint64_t bits = st.selected[w]; bits; bits &= bits - 1)
      recs.push_back(static_cast<int32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
  return recs;
}

std::vector<int32_t> act_conflicts(const BrowseState& st) {
  std::vector<int32_t> out;
  for (const auto& [rec, r] : st.pending.records)
    if (r.conflict) out.push_back(rec);
  return out;
}

/*
 * Counts how often each distinct value occurs, with a hash table of entry numbers over entries
 * whose text lies end to end in one byte string. Values are added one by one; finishing then drops
 * the hash table and sorts the entries for display.
 */
#include "pelmo/browse/view/counts.h"

#include <algorithm>

namespace {

uint64_t hash_of(std::string_view v) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : v) h = (h ^ c) * 1099511628211ull;
  return h;
}

void grow(CountTable* t) {
  const size_t size = t->slots.empty() ? 1024 : t->slots.size() * 2;
  t->slots.assign(size, 0);
  for (size_t i = 0; i < t->entries.size(); ++i) {
    // The mask stands for a remainder, which holds because the size is a power of two.
    size_t at = hash_of(counts_value(*t, t->entries[i])) & (size - 1);
    while (t->slots[at] != 0) at = (at + 1) & (size - 1);
    // Entry numbers are stored plus one, since 0 marks a free slot.
    t->slots[at] = static_cast<uint32_t>(i + 1);
  }
}

}  // namespace

std::string_view counts_value(const CountTable& t, const CountEntry& e) {
  return std::string_view(t.bytes).substr(e.offset, e.length);
}

void counts_add(CountTable* t, std::string_view value) {
  // Growing at half full, 512 entries in 1024 slots, leaves free slots, without which the search
  // for a new value would not end.
  if (t->entries.size() * 2 >= t->slots.size()) grow(t);
  const size_t mask = t->slots.size() - 1;
  size_t at = hash_of(value) & mask;
  while (t->slots[at] != 0) {
    CountEntry& e = t->entries[t->slots[at] - 1];
    if (counts_value(*t, e) == value) {
      ++e.count;
      return;
    }
    at = (at + 1) & mask;
  }
  // The offset is the size of bytes before the value is appended, so this line must come first.
  t->entries.push_back({static_cast<uint32_t>(t->bytes.size()), static_cast<uint32_t>(value.size()), 1});
  t->bytes.append(value);
  t->slots[at] = static_cast<uint32_t>(t->entries.size());
}

void counts_finish(CountTable* t) {
  std::vector<uint32_t>().swap(t->slots);
  std::sort(t->entries.begin(), t->entries.end(), [&](const CountEntry& a, const CountEntry& b) {
    if (a.count != b.count) return a.count > b.count;
    // Equal counts go by byte order, which makes the order definite, as no two entries hold the
    // same value.
    return counts_value(*t, a) < counts_value(*t, b);
  });
}

/*
 * Orders records by one field through keys looked at in windows of eight bytes. sort_item makes
 * the first window, sort_items sorts on it, and refine reads again the runs that tie with more key
 * to come, puts the next eight bytes in their windows and calls itself for ties that remain. The
 * flags share rec with the record number, so record numbers must stay below 2^30.
 */
#include "pelmo/browse/view/sort_order.h"

#include <algorithm>

#include "pelmo/browse/view/query.h"

namespace {

bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The first byte goes highest, so comparing two windows as integers compares their bytes in order:
// "ab" at level 0 gives 0x6162000000000000. A key of exactly eight bytes is not longer.
uint64_t window_of(const std::string& key, size_t level, bool* longer) {
  uint64_t w = 0;
  const size_t from = level * 8;
  for (size_t k = 0; k < 8; ++k) {
    const size_t at = from + k;
    w = w << 8 | (at < key.size() ? static_cast<unsigned char>(key[at]) : 0u);
  }
  *longer = key.size() > from + 8;
  return w;
}

struct Order {
  bool descending;
  bool operator()(const SortItem& a, const SortItem& b) const {
    const bool ea = a.rec & SORT_EMPTY, eb = b.rec & SORT_EMPTY;
    // Decided before descending is looked at, which keeps empty values last both ways.
    if (ea != eb) return eb;
    if (a.window != b.window) return descending ? a.window > b.window : a.window < b.window;
    // Equal windows: a key that ends here comes first going up.
    const bool la = a.rec & SORT_LONG, lb = b.rec & SORT_LONG;
    if (la != lb) return descending ? la : lb;
    // std::sort is not stable, so equal keys need this to come out in record order.
    return (a.rec & SORT_REC) < (b.rec & SORT_REC);
  }
};

bool same_window(const SortItem& a, const SortItem& b) {
  return a.window == b.window && (a.rec & (SORT_EMPTY | SORT_LONG)) == (b.rec & (SORT_EMPTY | SORT_LONG));
}

// Order the items [first, last), whose windows up to level - 1 agree and
// go on, by their window of level and on.
bool refine(std::vector<SortItem>* items, size_t first, size_t last, size_t level, int field, bool descending,
            const BrowseSource* s, const PendingEdits& p) {
  // Each level of the recursion keeps its own two buffers while deeper levels run.
  constexpr size_t BATCH = 4096;
  std::vector<int32_t> recs;
  std::vector<unsigned char> bytes;
  for (size_t i = first; i < last; i += BATCH) {
    const size_t n = std::min(BATCH, last - i);
    recs.resize(n);
    for (size_t k = 0; k < n; ++k) recs[k] = static_cast<int32_t>((*items)[i + k].rec & SORT_REC);
    bytes.resize(n * LAYOUT_RECORD_LENGTH);
    if (!source_read_many(s, recs.data(), static_cast<int>(n), bytes.data())) return false;
    for (size_t k = 0; k < n; ++k) {
      const unsigned char* shown = pending_view(p, recs[k], bytes.data() + k * LAYOUT_RECORD_LENGTH);
      bool longer = false;
      SortItem& it = (*items)[i + k];
      it.window = window_of(sort_key(query_field_value(shown, field)), level, &longer);
      // The old SORT_LONG told of the previous window. Left set, equal keys would tie for ever and
      // the recursion would not end.
      it.rec = (it.rec & ~SORT_LONG) | (longer ? SORT_LONG : 0);
    }
  }
  std::sort(items->begin() + static_cast<std::ptrdiff_t>(first), items->begin() + static_cast<std::ptrdiff_t>(last),
            Order{descending});
  for (size_t a = first; a < last;) {
    size_t b = a + 1;
    while (b < last && same_window((*items)[a], (*items)[b])) ++b;
    if (b - a > 1 && ((*items)[a].rec & SORT_LONG) && !refine(items, a, b, level + 1, field, descending, s, p))
      return false;
    a = b;
  }
  return true;
}

}  // namespace

std::string sort_key(const std::string& value) {
  size_t a = 0, b = value.size();
  while (a < b && value[a] == ' ') ++a;
  while (b > a && value[b - 1] == ' ') --b;
  std::string key;
  for (size_t i = a; i < b;) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (digit(c)) {
      size_t j = i;
      while (j < b && digit(static_cast<unsigned char>(value[j]))) ++j;
      // k stops at the last digit, so "000" still keeps one zero.
      size_t k = i;
      while (k + 1 < j && value[k] == '0') ++k;  // leading zeros aside
      // The length goes before the digits, so the shorter number is the smaller: "9" becomes '0',
      // 1, "9" and "10" becomes '0', 2, "10".
      key.push_back('0');
      key.push_back(static_cast<char>(j - k));
      key.append(value, k, j - k);
      i = j;
    } else if (c >= 'A' && c <= 'Z') {
      key.push_back(static_cast<char>(c | 0x20));
      ++i;
    } else {
      // A double-byte character goes whole, so that its second byte is never
      // taken for a letter or a digit.
      const size_t n = (c >= 0x80 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? 2 : 1;
      // A lead byte at the very end has no second byte; min keeps the copy inside the trimmed
      // value.
      key.append(value, i, std::min(n, b - i));
      i += n;
    }
  }
  return key;
}

SortItem sort_item(int32_t rec, const unsigned char* shown, int field) {
  const std::string key = sort_key(query_field_value(shown, field));
  bool longer = false;
  SortItem it{window_of(key, 0, &longer), static_cast<uint32_t>(rec)};
  if (key.empty()) it.rec |= SORT_EMPTY;
  if (longer) it.rec |= SORT_LONG;
  return it;
}

bool sort_items(std::vector<SortItem>* items, int field, bool descending, const BrowseSource* s,
                const PendingEdits& p) {
  std::sort(items->begin(), items->end(), Order{descending});
  for (size_t a = 0; a < items->size();) {
    size_t b = a + 1;
    while (b < items->size() && same_window((*items)[a], (*items)[b])) ++b;
    // Level 1, as window 0 is already in the items. On false the items are left only partly
    // ordered.
    if (b - a > 1 && ((*items)[a].rec & SORT_LONG) && !refine(items, a, b, 1, field, descending, s, p)) return false;
    a = b;
  }
  return true;
}

// How many records hold each value of one column: the values kept once each
// in one buffer, found through an open hash table, so that a column of a
// million different values costs about their bytes and 20 bytes each.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CountEntry {
  uint32_t offset;  // of the value in CountTable::bytes
  uint32_t length;
  int64_t count;
};

struct CountTable {
  std::string bytes;  // the values back to back
  std::vector<CountEntry> entries;
  std::vector<uint32_t> slots;  // entry index + 1, 0 empty; a power of two long
};

// Count one more record holding value.
void counts_add(CountTable* t, std::string_view value);
std::string_view counts_value(const CountTable& t, const CountEntry& e);
// The entries by count, the most first; equal counts by value.  The hash
// table is given up (no more adds).
void counts_finish(CountTable* t);

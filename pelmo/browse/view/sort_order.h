// The order of a sort on one field: values compared without their spaces at
// either end, ASCII letters without case, a run of ASCII digits by its
// number (so "9" before "10"), other bytes as Shift-JIS orders them; empty
// values last whether the sort goes up or down, and records of equal values
// in record order.  Keys are compared eight bytes at a time: every record
// gets the first eight bytes of its key, and only records whose first eight
// agree are read again for the next eight, so a sort holds 12 bytes a
// record, whatever the values.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pelmo/browse/data/pending.h"
#include "pelmo/browse/data/source.h"

// The key of a value (Shift-JIS, trailing spaces already cut or not):
// bytes that memcmp orders as the sort does.
std::string sort_key(const std::string& value);

#pragma pack(push, 4)
struct SortItem {
  uint64_t window;  // key bytes [8 * level, 8 * level + 8), big-endian, zeros past the end
  uint32_t rec;     // the record, with SORT_LONG and SORT_EMPTY
};
#pragma pack(pop)
static_assert(sizeof(SortItem) == 12);
constexpr uint32_t SORT_LONG = 1u << 31;   // the key goes on past the window
constexpr uint32_t SORT_EMPTY = 1u << 30;  // the value is empty
constexpr uint32_t SORT_REC = SORT_EMPTY - 1;

// The item of a record for the first window.
SortItem sort_item(int32_t rec, const unsigned char* shown, int field);
// Put the items in order (the first windows made), reading again from s
// (with the changes of p) the records whose windows tie.  False when a
// record could not be read.
bool sort_items(std::vector<SortItem>* items, int field, bool descending, const BrowseSource* s, const PendingEdits& p);

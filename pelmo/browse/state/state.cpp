/*
 * Works out from the state, afresh on each call, the room for each part of the screen and whether
 * a record is selected; a screen too small still yields a page of one line.
 */
#include "pelmo/browse/state/state.h"

#include <algorithm>
#include <string>

namespace {

constexpr int TITLE_LINES = 1, HEADING_LINES = 1, BOTTOM_LINES = 2;

}  // namespace

int browse_page(const BrowseState& st) {
  const int page = st.rows - TITLE_LINES - HEADING_LINES - BOTTOM_LINES;
  return page < 1 ? 1 : page;
}

int browse_lead(const BrowseState& st) {
  const int digits = static_cast<int>(std::to_string(st.source.last).size());
  return std::max(digits, 3) + 1 + 3 + 1;  // number, blank, three marks, blank
}

int browse_memo_page(const BrowseState& st) {
  const int lines = st.rows - 1 - FORM_FIELDS - 1 - 2;
  return lines < 1 ? 1 : lines;
}

bool browse_is_selected(const BrowseState& st, int32_t rec) {
  // Record 130 is bit 2 of word 2; a record past the end of the bitmap counts as not selected.
  const size_t word = static_cast<size_t>(rec) / 64;
  return word < st.selected.size() && (st.selected[word] >> (rec % 64) & 1);
}

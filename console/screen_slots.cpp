// The sixteen save slots.  A slot record: width, height and check word
// NOT(width + height), 16 bits each, low byte first; then for each row the
// width character words (low byte first) followed by the width attributes.
#include <cstring>

#include "console/screen.h"

namespace {

static_assert(6 + SCR_CELLS * 3 <= SCR_SLOT_BYTES, "a full screen fits in one slot");

unsigned char g_slots[SCR_SLOTS][SCR_SLOT_BYTES];

void put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8);
}

uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

unsigned char* scr_slot_bytes(int slot) {
  if (slot < 1 || slot > SCR_SLOTS) return nullptr;
  return g_slots[slot - 1];
}

int scr_save(int col, int row, int width, int height, int slot) {
  auto c = static_cast<uint16_t>(col), r = static_cast<uint16_t>(row);
  auto w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(height), s = static_cast<uint16_t>(slot);
  if (c >= SCR_COLS || r >= SCR_ROWS || w < 1 || w > SCR_COLS || h < 1 || h > SCR_ROWS || s < 1 || s > SCR_SLOTS)
    return 1;
  const TermScreen& screen = scr_model();
  unsigned char* p = g_slots[s - 1];
  put16(p, w);
  put16(p + 2, h);
  put16(p + 4, static_cast<uint16_t>(~(w + h)));
  p += 6;
  for (unsigned k = 0; k < h; ++k) {
    unsigned first = (r + k) * SCR_COLS + c;
    // Cells beyond the end of the screen are kept as blanks; a restore never
    // writes them back.
    for (unsigned i = 0; i < w; ++i, p += 2) {
      unsigned cell = first + i;
      put16(p, cell < SCR_CELLS ? screen.chars[cell] : uint16_t{0x0020});
    }
    for (unsigned i = 0; i < w; ++i) {
      unsigned cell = first + i;
      *p++ = cell < SCR_CELLS ? screen.attrs[cell] : 0;
    }
  }
  return 0;
}

int scr_restore(int col, int row, int slot) {
  auto c = static_cast<uint16_t>(col), r = static_cast<uint16_t>(row), s = static_cast<uint16_t>(slot);
  if (c >= SCR_COLS || r >= SCR_ROWS || s < 1 || s > SCR_SLOTS) return 1;
  const unsigned char* p = g_slots[s - 1];
  uint16_t w = get16(p), h = get16(p + 2), check = get16(p + 4);
  if (static_cast<uint16_t>(w + h + check + 1) != 0) return 5;
  if (w < 1 || w > SCR_COLS || h < 1 || h > SCR_ROWS) return 5;
  p += 6;
  TermScreen& screen = scr_model();
  unsigned target = r * SCR_COLS + c;
  for (unsigned k = 0; k < h; ++k) {
    for (unsigned i = 0; i < w; ++i, p += 2) {
      if (target + i < SCR_CELLS) screen.chars[target + i] = get16(p);
    }
    for (unsigned i = 0; i < w; ++i, ++p) {
      if (target + i < SCR_CELLS) screen.attrs[target + i] = *p;
    }
    target += SCR_COLS;
    if (target > SCR_CELLS) return 2;
  }
  return 0;
}

#include "support/screen_text.h"

#include "console/screen.h"
#include "host/charset.h"

namespace {

bool half_width(uint16_t w) {
  unsigned low = w & 0x7F;
  return low >= 0x09 && low <= 0x0B;
}

}  // namespace

std::string screen_sjis(int col, int row, int count) {
  const TermScreen& s = scr_model();
  std::string out;
  int first = row * SCR_COLS + col;
  for (int cell = first; cell < first + count && cell < SCR_CELLS; ++cell) {
    if (cell < 0) continue;
    uint16_t w = s.chars[cell];
    if (w == 0) {
      out.push_back(' ');
    } else if ((w & 0xFF00) == 0) {
      out.push_back(static_cast<char>(w & 0xFF));
    } else if ((w & 0x8080) != 0 && !half_width(w)) {
      // A right half: its character came with the left half.  A stray one
      // (its left half overwritten) shows as nothing readable.
      bool has_left = cell > first && s.chars[cell - 1] == (w & 0x7F7F);
      if (!has_left) out.push_back(' ');
    } else {
      unsigned lead = 0, second = 0;
      jis_to_sjis((w & 0x7F) + 0x20, (w >> 8) & 0x7F, &lead, &second);
      out.push_back(static_cast<char>(lead));
      out.push_back(static_cast<char>(second));
    }
  }
  return out;
}

std::string screen_row_sjis(int row) { return screen_sjis(0, row, SCR_COLS); }

std::string screen_utf8(int col, int row, int count) {
  std::string sj = screen_sjis(col, row, count);
  return sjis_to_utf8(sj.data(), sj.size());
}

std::string screen_row_utf8(int row) { return screen_utf8(0, row, SCR_COLS); }

uint8_t screen_attr(int col, int row) { return scr_model().attrs[row * SCR_COLS + col]; }

uint16_t screen_word(int col, int row) { return scr_model().chars[row * SCR_COLS + col]; }

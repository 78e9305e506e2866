#include "console/screen.h"

#include "host/charset.h"
#include "host/sjis_lead.h"

namespace {

TermScreen g_screen;

constexpr uint16_t BLANK = 0x0020;

// A half-width double-byte character keeps its left-half form in one cell;
// its low byte (bit 7 aside) is 09h to 0Bh.
bool half_width_low(uint16_t w) {
  unsigned low = w & 0x7F;
  return low >= 0x09 && low <= 0x0B;
}

bool is_left_half(uint16_t w) { return (w & 0xFF00) != 0 && (w & 0x8080) == 0 && !half_width_low(w); }

bool is_right_half(uint16_t w) { return (w & 0xFF00) != 0 && (w & 0x8080) != 0 && !half_width_low(w); }

// Writes one cell and steps on: the character word always, the attribute
// unless the caller keeps the old ones.
struct Writer {
  unsigned cell;
  bool keep_attr;
  uint8_t attr;
  void put(uint16_t w) {
    g_screen.chars[cell] = w;
    if (!keep_attr) g_screen.attrs[cell] = attr;
    ++cell;
  }
};

}  // namespace

TermScreen& scr_model() { return g_screen; }

uint8_t scr_colour_attr(int code) {
  unsigned c = static_cast<unsigned>(code) & 0xFF;
  unsigned tens = (c / 10) & 0x0F;
  unsigned ones = c % 10;
  unsigned attr = ((ones & 7) * 0x20) | 0x01;
  if (tens & 1) attr |= 0x04;
  if (tens & 2) attr |= 0x02;
  if (tens & 4) attr |= 0x08;
  if (tens & 8) attr |= 0x10;
  return static_cast<uint8_t>(attr);
}

int scr_puts(int col, int row, int colour, const char* text) {
  uint16_t start = static_cast<uint16_t>(row * SCR_COLS + col);
  if (start >= SCR_CELLS) return 1;
  Writer out{start, colour == -1, colour == -1 ? uint8_t{0} : scr_colour_attr(colour)};
  if (text[0] == '\0') return 0;

  if (col != 0 && start > 0 && is_left_half(g_screen.chars[start - 1])) g_screen.chars[start - 1] = BLANK;

  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    if (out.cell == SCR_CELLS) return 2;
    unsigned char b = *p++;
    if (!sjis_lead_byte(b)) {
      out.put(b);
      continue;
    }
    unsigned char t = *p;
    if (t == 0) {
      out.put(BLANK);
      break;
    }
    ++p;
    unsigned j1, j2;
    sjis_to_jis(b, t, &j1, &j2);
    uint16_t w = static_cast<uint16_t>((j2 * 0x100 + j1 - 0x20) & 0x7F7F);
    out.put(w);
    if (half_width_low(w)) continue;
    if (out.cell % SCR_COLS == 0) {
      // Why: a full-width character never spans two rows; its right half
      // becomes a blank at the start of the next row.
      if (out.cell == SCR_CELLS) return 2;
      out.put(BLANK);
    } else {
      out.put(static_cast<uint16_t>(w | 0x8080));
    }
  }

  if (out.cell < SCR_CELLS && is_right_half(g_screen.chars[out.cell])) g_screen.chars[out.cell] = BLANK;
  return 0;
}

int scr_attr(int col, int row, int count, int colour) {
  uint16_t n = static_cast<uint16_t>(count);
  if (n == 0) return 0;
  uint16_t cell = static_cast<uint16_t>(row * SCR_COLS + col);
  if (cell >= SCR_CELLS) return 1;
  uint8_t attr = scr_colour_attr(colour);
  for (unsigned k = 0; k < n; ++k, ++cell) {
    if (cell == SCR_CELLS) return 2;
    g_screen.attrs[cell] = attr;
  }
  return 0;
}

void scr_attr_rows(int col, int row, int count, int rows, int colour) {
  uint16_t n = static_cast<uint16_t>(rows);
  if (static_cast<uint16_t>(count) == 0 || n == 0) return;
  for (unsigned k = 0; k < n; ++k) {
    if (scr_attr(col, row + static_cast<int>(k), count, colour) != 0) return;
  }
}

void scr_clear() {
  uint8_t white = scr_colour_attr(7);
  for (int i = 0; i < SCR_CELLS; ++i) {
    g_screen.chars[i] = BLANK;
    g_screen.attrs[i] = white;
  }
}

int scr_20_lines() { return 0; }

// Copies of cell rectangles to and from a caller's buffer of 3 bytes per
// cell: the character word, low byte first, then the attribute.
#include <type_traits>

#include "console/screen.h"

namespace {

// The shared walk of scr_read_cells (a writable buffer: screen to buffer) and
// scr_write_cells (a read-only buffer: buffer to screen).
template <typename Byte>
int copy_cells(int col, int row, int width, int height, Byte* buffer) {
  auto c = static_cast<uint16_t>(col), r = static_cast<uint16_t>(row);
  auto w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(height);
  if (c >= SCR_COLS || r >= SCR_ROWS || w > SCR_COLS) return 1;
  if (w == 0) return 0;
  if (h > SCR_ROWS) return 1;
  if (h == 0) return 0;
  TermScreen& screen = scr_model();
  Byte* p = buffer;
  for (unsigned k = 0; k < h; ++k) {
    unsigned cell = (r + k) * SCR_COLS + c;
    if (cell >= SCR_CELLS) return 2;
    for (unsigned i = 0; i < w; ++i, p += 3) {
      if constexpr (!std::is_const_v<Byte>) {
        p[0] = static_cast<unsigned char>(screen.chars[cell] & 0xFF);
        p[1] = static_cast<unsigned char>(screen.chars[cell] >> 8);
        p[2] = screen.attrs[cell];
      } else {
        screen.chars[cell] = static_cast<uint16_t>(p[0] | (p[1] << 8));
        screen.attrs[cell] = p[2];
      }
      if (++cell == SCR_CELLS) return 2;
    }
  }
  return 0;
}

}  // namespace

int scr_read_cells(int col, int row, int width, int height, unsigned char* buffer) {
  return copy_cells(col, row, width, height, buffer);
}

int scr_write_cells(int col, int row, int width, int height, const unsigned char* buffer) {
  return copy_cells(col, row, width, height, buffer);
}

// A small model of an xterm-compatible terminal (80 x 25 unless told
// otherwise) that understands exactly the sequences the renderers may send,
// for checking what a stream of output bytes leaves on the screen.
#pragma once
#include <string>
#include <vector>

struct VtCell {
  std::string text;  // what was drawn starting in this column ("" when covered by a wide character)
  std::string sgr;   // the SGR sequence in force when it was drawn
  bool written = false;
};

struct VtScreen {
  explicit VtScreen(int columns = 80, int lines = 25)
      : cols(columns),
        rows(lines),
        cells(static_cast<size_t>(lines), std::vector<VtCell>(static_cast<size_t>(columns))) {}
  int cols, rows;
  std::vector<std::vector<VtCell>> cells;  // [row][column]
  int row = 0, col = 0;
  bool pending_wrap = false;
  bool cursor_visible = true;
  int shape = 0;
  std::string sgr = "\x1b[0m";
  std::string error;  // the first thing the model did not understand
};

// Feed bytes to the terminal; the C locale must count UTF-8 columns.
void vt_feed(VtScreen* vt, const std::string& bytes);
// The characters of one row as text (wide characters once).
std::string vt_row_text(const VtScreen& vt, int row);
// Same text and SGR in every cell and the same cursor; *why says where not.
bool vt_same(const VtScreen& a, const VtScreen& b, std::string* why);

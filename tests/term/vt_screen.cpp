/*
 * Plays a stream of output bytes onto a VtScreen, so that the cells and the cursor it leaves can
 * be checked. vt_feed splits the bytes into ESC [ sequences, which control applies, and
 * characters, which put draws at the cursor. Position, SGR and pending wrap stay in the VtScreen
 * from one call to the next, but a sequence or character cut between two calls is an error. Only
 * the first error is kept.
 */
#include "vt_screen.h"

#include <cwchar>

namespace {

void put(VtScreen* vt, const std::string& ch, int width) {
  if (width <= 0) {
    vt->error = vt->error.empty() ? "a character of no width: " + ch : vt->error;
    return;
  }
  // Filling the last column leaves the cursor on it; the move to the next row waits for the next
  // character. On the bottom row nothing scrolls: drawing goes on from column 0 of that row.
  if (vt->pending_wrap) {
    vt->pending_wrap = false;
    vt->col = 0;
    if (vt->row < vt->rows - 1) ++vt->row;
  }
  if (vt->col + width > vt->cols) {
    vt->error = vt->error.empty() ? "a wide character at the right margin" : vt->error;
    return;
  }
  VtCell& c = vt->cells[vt->row][vt->col];
  c.text = ch;
  c.sgr = vt->sgr;
  c.written = true;
  for (int k = 1; k < width; ++k) {
    VtCell& cover = vt->cells[vt->row][vt->col + k];
    cover.text.clear();
    cover.sgr = vt->sgr;
    cover.written = true;
  }
  vt->col += width;
  if (vt->col >= vt->cols) {
    vt->col = vt->cols - 1;
    vt->pending_wrap = true;
  }
}

// Leaves *i after the last digit read; when no digit stands there, *i stays and absent is
// returned.
int number(const std::string& s, size_t* i, int absent) {
  if (*i >= s.size() || s[*i] < '0' || s[*i] > '9') return absent;
  int v = 0;
  while (*i < s.size() && s[*i] >= '0' && s[*i] <= '9') v = v * 10 + (s[(*i)++] - '0');
  return v;
}

void control(VtScreen* vt, const std::string& seq) {
  // seq: the bytes after ESC [ up to and including the final byte.
  char final = seq.back();
  std::string body = seq.substr(0, seq.size() - 1);
  if (body == "?25" && (final == 'h' || final == 'l')) {
    vt->cursor_visible = final == 'h';
    return;
  }
  if (final == 'q' && body.size() >= 2 && body.back() == ' ') {
    size_t i = 0;
    vt->shape = number(body, &i, 0);
    return;
  }
  if (final == 'm') {
    // The new sequence replaces the old one and is not merged with it: "31m" followed by "1m"
    // leaves only the second.
    vt->sgr = "\x1b[" + seq;
    return;
  }
  size_t i = 0;
  if (final == 'H') {
    // "5;10H" gives row 4, col 9; a bare "H" gives row 0, col 0.
    int r = number(body, &i, 1);
    int c = 1;
    if (i < body.size() && body[i] == ';') {
      ++i;
      c = number(body, &i, 1);
    }
    vt->row = r - 1;
    vt->col = c - 1;
    vt->pending_wrap = false;
    return;
  }
  if (final == 'C') {
    int n = number(body, &i, 1);
    // From column 77 of 80, "5C" would reach 82 and stops at 79.
    vt->col = vt->col + n > vt->cols - 1 ? vt->cols - 1 : vt->col + n;
    vt->pending_wrap = false;
    return;
  }
  if (final == 'J' && body == "2") {
    for (auto& row : vt->cells)
      for (VtCell& c : row) c = VtCell{" ", vt->sgr, false};
    return;
  }
  if (vt->error.empty()) vt->error = "unexpected sequence ESC [" + seq;
}

}  // namespace

void vt_feed(VtScreen* vt, const std::string& b) {
  size_t i = 0;
  std::mbstate_t st{};
  while (i < b.size()) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    if (c == 0x1B) {
      if (i + 1 >= b.size() || b[i + 1] != '[') {
        if (vt->error.empty()) vt->error = "ESC without [";
        return;
      }
      size_t j = i + 2;
      while (j < b.size() && !(b[j] >= 0x40 && b[j] <= 0x7E)) ++j;
      if (j >= b.size()) {
        if (vt->error.empty()) vt->error = "unfinished sequence";
        return;
      }
      // For ESC [ 5 ; 1 H, i is 0 and j is 5: four bytes from index 2, "5;1H", with the final byte
      // control looks at first.
      control(vt, b.substr(i + 2, j - i - 1));
      i = j + 1;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      if (vt->error.empty()) vt->error = "control byte in the output";
      ++i;
      continue;
    }
    wchar_t wc;
    size_t n = std::mbrtowc(&wc, b.data() + i, b.size() - i, &st);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
      if (vt->error.empty()) vt->error = "bad UTF-8";
      return;
    }
    put(vt, b.substr(i, n), wcwidth(wc));
    i += n;
  }
}

std::string vt_row_text(const VtScreen& vt, int row) {
  std::string s;
  for (const VtCell& c : vt.cells[row]) s += c.text;
  return s;
}

bool vt_same(const VtScreen& a, const VtScreen& b, std::string* why) {
  if (a.rows != b.rows || a.cols != b.cols) return *why = "the sizes differ", false;
  for (int r = 0; r < a.rows; ++r) {
    for (int c = 0; c < a.cols; ++c) {
      const VtCell& x = a.cells[r][c];
      const VtCell& y = b.cells[r][c];
      // The SGR of a column covered by a wide character is not compared, as nothing of its own is
      // drawn there.
      if (x.text != y.text || (x.text != "" && x.sgr != y.sgr)) {
        *why = "row " + std::to_string(r) + " col " + std::to_string(c) + ": [" + x.text + "] vs [" + y.text + "]";
        return false;
      }
    }
  }
  if (a.cursor_visible != b.cursor_visible) return *why = "cursor visibility", false;
  // A hidden cursor may differ in place and shape.
  if (a.cursor_visible && (a.row != b.row || a.col != b.col || a.shape != b.shape)) return *why = "cursor", false;
  return true;
}

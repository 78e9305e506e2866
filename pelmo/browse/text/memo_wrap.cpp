#include "pelmo/browse/text/memo_wrap.h"

#include "pelmo/browse/text/text_cells.h"

namespace {

// The columns and bytes of the character at text[i] on a line at column col.
int width_at(const char* text, size_t n, size_t i, int col, int* bytes) {
  if (text[i] == '\t') {
    *bytes = 1;
    return memo_tab_width(col);
  }
  const TextGlyph g = text_glyph_at(text, n, i);
  *bytes = g.bytes;
  return g.cols;
}

// Break the stored line [from, to) into *lines.
void wrap_one(const char* text, size_t n, size_t from, size_t to, int cols, std::vector<WrapLine>* lines) {
  if (from == to) {
    lines->push_back({from, to});
    return;
  }
  size_t start = from, i = from;
  int col = 0;
  size_t after_space = 0;  // where a line may break after a space, 0: nowhere yet
  while (i < to) {
    int bytes = 0;
    const int w = width_at(text, n, i, col, &bytes);
    if (col + w > cols && i > start) {
      const bool in_word = text[i] != ' ' && static_cast<unsigned char>(text[i]) < 0x80;
      const size_t stop = in_word && after_space > start ? after_space : i;
      lines->push_back({start, stop});
      // The spaces where a line breaks end it: the next one begins after them.
      i = stop;
      while (i < to && text[i] == ' ') ++i;
      start = i;
      col = 0;
      after_space = 0;
      continue;
    }
    col += w;
    i += static_cast<size_t>(bytes);
    if (text[i - bytes] == ' ') after_space = i;
  }
  if (start < to) lines->push_back({start, to});
}

}  // namespace

void memo_wrap(const char* text, size_t n, int cols, std::vector<WrapLine>* lines) {
  lines->clear();
  if (cols < 2) cols = 2;
  size_t from = 0;
  while (from < n) {
    size_t to = from;
    while (to < n && text[to] != '\r' && text[to] != '\n') ++to;
    wrap_one(text, n, from, to, cols, lines);
    if (to >= n) break;
    from = to + (text[to] == '\r' && to + 1 < n && text[to + 1] == '\n' ? 2 : 1);
  }
}

// A memo text laid out in lines of a width in terminal columns: each stored
// line (ended by CR LF, LF or a CR alone) is broken into pieces that fit, by
// whole characters, after the last space where a run of ASCII words would
// otherwise be cut; a tab goes on to the next multiple of 8 columns.
#pragma once
#include <cstddef>
#include <vector>

// One line on the screen: the bytes [start, end) of the text.
struct WrapLine {
  size_t start, end;
};

// Lay out the n bytes at text (Shift-JIS) in lines of cols columns (at
// least 2) into *lines.  An empty text has no lines; an empty stored line
// is one empty line; a text that ends with a line break has no empty line
// after it.
void memo_wrap(const char* text, size_t n, int cols, std::vector<WrapLine>* lines);

// The columns a tab at column col takes.
inline int memo_tab_width(int col) { return 8 - col % 8; }

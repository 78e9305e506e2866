#include "maint/name_frame.h"

#include <cstring>

#include "console/screen.h"
#include "host/sjis_lead.h"
#include "maint/colours.h"

namespace {

constexpr int INNER = 56;

// One 60-byte line: left, 28 double-byte middles, right.
void repeat_line(char* line, const char* left, const char* middle, const char* right) {
  char* p = line;
  std::memcpy(p, left, 2);
  p += 2;
  for (int i = 0; i < INNER / 2; ++i, p += 2) std::memcpy(p, middle, 2);
  std::memcpy(p, right, 2);
  p[2] = 0;
}

// One 60-byte line: a vertical line at each end around 56 bytes of text.
// Why the lead-byte test: a prompt longer than the frame must not leave half
// a character against the right-hand line.
void text_line(char* line, const char* text) {
  std::memcpy(line, "\x86\xA4", 2);
  char* inner = line + 2;
  std::memset(inner, ' ', INNER);
  int i = 0;
  while (i < INNER && text[i] != 0) {
    bool lead = sjis_lead_byte(static_cast<unsigned char>(text[i]));
    if (lead && (i + 1 >= INNER || text[i + 1] == 0)) break;
    inner[i] = text[i];
    if (lead) {
      inner[i + 1] = text[i + 1];
      ++i;
    }
    ++i;
  }
  std::memcpy(line + 2 + INNER, "\x86\xA4", 2);
  line[INNER + 4] = 0;
}

}  // namespace

void name_frame_draw(int col, int row, const char* prompt) {
  char line[INNER + 5];
  repeat_line(line, "\x86\xAE", "\x86\xA2", "\x86\xB2");
  scr_puts(col, row, COLOUR_TEXT, line);
  text_line(line, prompt);
  scr_puts(col, row + 1, COLOUR_TEXT, line);
  text_line(line, "");
  scr_puts(col, row + 2, COLOUR_TEXT, line);
  repeat_line(line, "\x86\xB6", "\x86\xA2", "\x86\xBA");
  scr_puts(col, row + 3, COLOUR_TEXT, line);
}

#include "console/keys.h"
#include "console/screen.h"
#include "maint/ask_yes_no.h"
#include "maint/colours.h"

namespace {

// The answer field stands after the prompt and two blank cells.
constexpr int ANSWER_OFFSET = 22;

// The half-width katakana on the Y and N keys in kana mode (ﾝ and ﾐ).
constexpr int KANA_YES = 0xDD;
constexpr int KANA_NO = 0xD0;

}  // namespace

int ask_yes_no(int row, int col) {
  for (;;) {
    scr_puts(col, row, COLOUR_QUESTION, "確認して下さい (Y/N)");
    scr_puts(col + ANSWER_OFFSET, row, COLOUR_TEXT, "   ");
    int b = kbd_read_byte();
    if (b == 'Y' || b == 'y' || b == KANA_YES) {
      scr_puts(col + ANSWER_OFFSET, row, COLOUR_TEXT, "Yes");
      return 1;
    }
    if (b == 'N' || b == 'n' || b == KANA_NO) {
      scr_puts(col + ANSWER_OFFSET, row, COLOUR_TEXT, "No ");
      return 0;
    }
    beep();
  }
}

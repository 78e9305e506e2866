// Test-only program for the terminal under tmux: takes the terminal, draws
// the message-box frame, the name-entry frame, a line of full-width text and
// a line of characters that terminals draw one column wide, edits a 50-byte
// name field, gives the terminal back and writes what was typed.
//
//   term_probe <output file>
//   term_probe --fail    draw, print a file-error message on standard output
//                        and end with status 1 at once, as a failing job does
//
// After the input the probe stays busy, as a job does, so that keys typed
// meanwhile are still unread when the terminal is given back: it makes
// "<output file>.busy", then waits (up to 10 s) until a key typed by the test
// waits unread on the terminal.  Why a handshake, not a fixed time: on a
// loaded machine the keys could arrive after a fixed wait had ended.
//
// The output file gets two lines: the field's 50 bytes in hexadecimal, and
// the result of the line input.  Exit status 1 when the terminal cannot be
// taken (the reason is printed), 2 on a usage or output error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <unistd.h>

#include "console/keys.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "host/console_out.h"
#include "maint/terminal_take.h"
#include "term/terminal.h"

namespace {

std::string repeat(const char* s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// The PC-9801 box-drawing characters used by the frames.
const char* const LIGHT_H = "\x86\xA2";
const char* const LIGHT_V = "\x86\xA4";
const char* const LIGHT_TL = "\x86\xAE";
const char* const LIGHT_TR = "\x86\xB2";
const char* const LIGHT_BL = "\x86\xB6";
const char* const LIGHT_BR = "\x86\xBA";
const char* const HEAVY_H = "\x86\xA7";
const char* const HEAVY_V = "\x86\xA9";
const char* const HEAVY_TL = "\x86\xB1";
const char* const HEAVY_TR = "\x86\xB5";
const char* const HEAVY_BL = "\x86\xB9";
const char* const HEAVY_BR = "\x86\xBD";

constexpr char PROMPT[] = "新規作成データーベースの名称を.DBF迄正確に入力して下さい";
static_assert(sizeof PROMPT - 1 == 56, "the prompt fills the frame's 56 bytes");
constexpr char KEY_PROMPT[] = "どれかキーを押して下さい";
static_assert(sizeof KEY_PROMPT - 1 == 24, "the key prompt is 24 bytes");

void draw_message_box(int col, int row) {
  std::string top = HEAVY_TL + repeat(HEAVY_H, 17) + HEAVY_TR;
  std::string middle = HEAVY_V + repeat("\x81\x40", 17) + HEAVY_V;
  std::string bottom = HEAVY_BL + repeat(HEAVY_H, 2) + KEY_PROMPT + repeat(HEAVY_H, 3) + HEAVY_BR;
  scr_puts(col, row, 12, top.c_str());
  scr_puts(col, row + 1, 12, middle.c_str());
  scr_puts(col, row + 2, 12, bottom.c_str());
  scr_puts(col + 2, row + 1, 12, "ＤＢＴファイルがオープン出来ません");
}

void draw_name_frame(int col, int row) {
  std::string top = LIGHT_TL + repeat(LIGHT_H, 28) + LIGHT_TR;
  std::string text = LIGHT_V + std::string(PROMPT) + LIGHT_V;
  std::string empty = LIGHT_V + std::string(56, ' ') + LIGHT_V;
  std::string bottom = LIGHT_BL + repeat(LIGHT_H, 28) + LIGHT_BR;
  scr_puts(col, row, 7, top.c_str());
  scr_puts(col, row + 1, 7, text.c_str());
  scr_puts(col, row + 2, 7, empty.c_str());
  scr_puts(col, row + 3, 7, bottom.c_str());
}

// Make out.busy, then wait until input waits unread (10 s at most), without
// reading it.
void stay_busy(const std::string& out) {
  if (FILE* busy = std::fopen((out + ".busy").c_str(), "w")) std::fclose(busy);
  struct pollfd in = {STDIN_FILENO, POLLIN, 0};
  for (int i = 0; i < 500 && poll(&in, 1, 20) <= 0; ++i) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: term_probe <output file>\n", stderr);
    return 2;
  }
  if (maint_take_terminal() != 0) return 1;
  scr_clear();
  scr_puts(2, 1, 7, "《新規にデーターベースファイルを作成します》");
  scr_puts(2, 3, 7, "ファイルの拡張子は必ず【．ＤＢＦ】にする必要があります");
  draw_message_box(18, 6);
  draw_name_frame(2, 11);
  scr_puts(2, 17, 7, "↑↓★○※ΑЯ|");
  if (std::strcmp(argv[1], "--fail") == 0) {
    term_draw(scr_model(), cursor_state());
    host_console_puts("ファイルエラー\n");
    std::exit(1);
  }
  char name[51];
  std::memset(name, ' ', 50);
  name[50] = 0;
  int result = line_input(4, 13, 14, 14, 7, name);
  stay_busy(argv[1]);
  maint_give_terminal_back();

  FILE* f = std::fopen(argv[1], "w");
  if (!f) {
    std::perror(argv[1]);
    return 2;
  }
  for (int i = 0; i < 50; ++i) std::fprintf(f, "%02x", static_cast<unsigned char>(name[i]));
  std::fprintf(f, "\n%d\n", result);
  return std::fclose(f) == 0 ? 0 : 2;
}

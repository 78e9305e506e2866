// Standard output and standard error as the console: one buffered sink for
// every text the programs print there.  Texts are Shift-JIS; on the way out
// they are converted to the terminal's character set (unchanged in a
// Shift-JIS locale, else UTF-8, also in the C locale).  A double-byte
// character split between two writes is kept whole.
//
// Line ends: where the stream is a terminal the text goes out as written;
// where it is a pipe or a file, each CR LF of the text is written as LF (a CR
// alone stays).
#pragma once
#include <cstddef>
#include <string>

void host_console_write(const char* sjis, size_t n);
void host_console_puts(const char* sjis);
// From now on console text, bells and colours go to standard error (on) or
// to standard output (off, as at the start).  What was written before is
// pushed out first, so that on a terminal that shows both streams the text
// keeps program order.
void host_console_to_error(bool on);
// A colour escape sequence (ESC and the rest), written only where the current
// stream is a terminal and NO_COLOR is unset or empty; nothing otherwise.
void host_console_color(const char* sequence);
// Push everything buffered out.  A stream whose writes fail (its reader went
// away, say) is given up: the rest of the text for it is dropped.
void host_console_flush();
// The terminal bell: BEL to the current stream only when it is a terminal
// (while a full screen owns the terminal, the screen layer rings it).
void host_bell();
// Where the console's text and bells go while a full screen owns the
// terminal: the screen layer holds the text (Shift-JIS bytes, printed once it
// gives the terminal back) and rings the bell itself; colours are dropped.
// Neither function is called from a signal handler.
struct HostConsoleDiversion {
  void (*hold)(const char* sjis, size_t n);
  void (*bell)();
};
// From now on the console's text and bells go to *to, or to the streams again
// when to is nullptr.  *to must live until the diversion ends.
void host_console_divert(const HostConsoleDiversion* to);
// Tests: collect the console bytes as the program writes them (Shift-JIS,
// CR LF, every colour sequence, a bell as a BEL byte) into *capture instead
// of writing them; text meant for standard error goes to *error_capture, or
// also to *capture when that is nullptr.  nullptr writes to the streams
// again, looked at anew (a terminal or not, writable again).
void host_console_capture(std::string* capture, std::string* error_capture = nullptr);

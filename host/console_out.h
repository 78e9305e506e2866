// Standard output as the console: one buffered sink for every text the
// programs print there.  Texts are Shift-JIS; on the way out they are
// converted to the terminal's character set (unchanged in a Shift-JIS locale,
// else UTF-8, also in the C locale).  A double-byte character split between
// two writes is kept whole.
#pragma once
#include <cstddef>
#include <string>

void host_console_write(const char* sjis, size_t n);
void host_console_puts(const char* sjis);
// Push everything buffered to standard output.
void host_console_flush();
// The terminal bell: BEL to standard output only when it is a terminal (while
// Pelmaint's full screen is shown, the terminal layer rings it).
void host_bell();
// Tests: collect the console bytes (before conversion) into *capture instead
// of writing them; nullptr writes to standard output again.  Bells are then
// recorded as a BEL byte in the capture.
void host_console_capture(std::string* capture);

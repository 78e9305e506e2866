#include "host/console_out.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/charset.h"
#include "host/terminal.h"

namespace {

struct Sink {
  std::string pending;      // Shift-JIS bytes not yet converted and written
  std::vector<char> converted;  // reused for the UTF-8 form of what is written
  std::string* capture = nullptr;
  int to_tty = -1;          // -1 not yet known
  int sjis_out = -1;
};

Sink& sink() {
  static Sink s;
  return s;
}

bool is_lead(unsigned char b) { return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

void write_all(const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // standard output is gone; nothing more can be shown
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Convert and write the pending bytes, keeping back a trailing lead byte
// whose second byte has not arrived yet.
void drain(bool keep_partial) {
  Sink& s = sink();
  if (s.pending.empty()) return;
  if (s.sjis_out < 0) s.sjis_out = host_locale_is_sjis() ? 1 : 0;
  size_t end = s.pending.size();
  if (s.sjis_out) {
    if (keep_partial) {
      size_t i = 0;
      while (i < end) i += is_lead(static_cast<unsigned char>(s.pending[i])) ? 2 : 1;
      if (i > end) end -= 1;
    }
    write_all(s.pending.data(), end);
  } else {
    if (s.converted.size() < end * SJIS_UTF8_GROWTH) s.converted.resize(end * SJIS_UTF8_GROWTH);
    size_t n = sjis_to_utf8_into(s.pending.data(), end, s.converted.data(), keep_partial, &end);
    write_all(s.converted.data(), n);
  }
  s.pending.erase(0, end);
}

}  // namespace

void host_console_write(const char* sjis, size_t n) {
  Sink& s = sink();
  if (s.capture) {
    s.capture->append(sjis, n);
    return;
  }
  if (term_is_active()) {
    // The full screen owns the terminal: hold the text until it is given back.
    term_hold_message(std::string(sjis, n).c_str());
    return;
  }
  s.pending.append(sjis, n);
  if (s.to_tty < 0) s.to_tty = ::isatty(STDOUT_FILENO) ? 1 : 0;
  bool line_end = n > 0 && std::memchr(sjis, '\n', n) != nullptr;
  if (s.pending.size() >= 65536 || (s.to_tty && line_end)) drain(true);
}

void host_console_puts(const char* sjis) { host_console_write(sjis, std::strlen(sjis)); }

void host_console_flush() { drain(false); }

void host_bell() {
  Sink& s = sink();
  if (s.capture) {
    s.capture->push_back('\a');
    return;
  }
  if (term_is_active()) {
    term_bell();
    return;
  }
  if (s.to_tty < 0) s.to_tty = ::isatty(STDOUT_FILENO) ? 1 : 0;
  if (!s.to_tty) return;
  s.pending.push_back('\a');
  drain(true);
}

void host_console_capture(std::string* capture) {
  drain(false);
  sink().capture = capture;
}

#include "host/console_out.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/charset.h"
#include "host/sjis_lead.h"
#include "host/terminal.h"

namespace {

// What is written is converted at once into out; a lead byte that ends a
// write waits in held for its second byte, so that a character is never
// split.  Why: the text goes from the caller's bytes straight to the bytes
// for standard output, with no copy in between.
struct Sink {
  std::vector<char> out;    // converted bytes not yet written
  size_t used = 0;          // bytes of out in use
  char held = 0;            // a lead byte whose second byte is still to come
  bool has_held = false;
  std::string* capture = nullptr;
  int to_tty = -1;          // -1 not yet known
  int sjis_out = -1;
};

// Standard output receives the waiting bytes once this many have gathered.
constexpr size_t WRITE_AT = 65536;

Sink& sink() {
  static Sink s;
  return s;
}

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

// Write the converted bytes.
void emit(Sink& s) {
  write_all(s.out.data(), s.used);
  s.used = 0;
}

// Convert n Shift-JIS bytes that start on a character onto out.  With
// hold_lead, a lead byte that ends them is not converted; returns the bytes
// taken.
size_t convert_onto(Sink& s, const char* p, size_t n, bool hold_lead) {
  if (s.sjis_out) {
    size_t end = n;
    if (hold_lead) {
      size_t i = 0;
      while (i < n) i += sjis_lead_byte(static_cast<unsigned char>(p[i])) ? 2 : 1;
      if (i > n) end -= 1;
    }
    std::memcpy(s.out.data() + s.used, p, end);
    s.used += end;
    return end;
  }
  size_t taken = 0;
  s.used += sjis_to_utf8_into(p, n, s.out.data() + s.used, hold_lead, &taken);
  return taken;
}

// Convert n bytes of the text stream onto out, the held lead byte first.
void take(Sink& s, const char* p, size_t n) {
  if (s.sjis_out < 0) s.sjis_out = host_locale_is_sjis() ? 1 : 0;
  // Why n + 1: the held byte joins the first byte as one character.
  const size_t room = (n + 1) * SJIS_UTF8_GROWTH;
  if (s.out.size() - s.used < room) {
    if (s.used > 0) emit(s);
    if (s.out.size() < room) s.out.resize(room < WRITE_AT * 2 ? WRITE_AT * 2 : room);
  }
  if (s.has_held && n > 0) {
    const char pair[2] = {s.held, p[0]};
    convert_onto(s, pair, 2, false);
    s.has_held = false;
    ++p;
    --n;
  }
  const size_t taken = convert_onto(s, p, n, true);
  if (taken < n) {
    s.held = p[n - 1];
    s.has_held = true;
  }
}

// Convert the held lead byte as it stands (no second byte will come) and
// write everything.
void drain_all() {
  Sink& s = sink();
  if (s.has_held) {
    const char lone = s.held;
    s.has_held = false;
    if (s.out.size() - s.used < SJIS_UTF8_GROWTH) emit(s);
    if (s.out.size() < SJIS_UTF8_GROWTH) s.out.resize(WRITE_AT * 2);
    convert_onto(s, &lone, 1, false);
  }
  if (s.used > 0) emit(s);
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
  if (s.to_tty < 0) s.to_tty = ::isatty(STDOUT_FILENO) ? 1 : 0;
  take(s, sjis, n);
  // On a terminal each line is shown as soon as it is complete.
  if (s.used >= WRITE_AT || (s.to_tty && n > 0 && std::memchr(sjis, '\n', n) != nullptr)) emit(s);
}

void host_console_puts(const char* sjis) { host_console_write(sjis, std::strlen(sjis)); }

void host_console_flush() { drain_all(); }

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
  take(s, "\a", 1);
  emit(s);
}

void host_console_capture(std::string* capture) {
  drain_all();
  sink().capture = capture;
}

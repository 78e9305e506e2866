#include "host/console_out.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/charset.h"
#include "host/io_full.h"
#include "host/sjis_lead.h"

namespace {

// What is written is converted at once into out; a lead byte that ends a
// write waits in held for its second byte, so that a character is never
// split, and a CR that ends a write bound for a pipe or file waits in held_cr
// to see whether an LF follows.  Why: the text goes from the caller's bytes
// straight to the bytes for the stream, with no copy in between.
struct Sink {
  std::vector<char> out;  // converted bytes not yet written
  size_t used = 0;        // bytes of out in use
  char held = 0;          // a lead byte whose second byte is still to come
  bool has_held = false;
  bool held_cr = false;  // a CR held back from the end of out
  std::string* capture = nullptr;
  std::string* error_capture = nullptr;
  int fd = STDOUT_FILENO;        // the current stream
  int to_tty[3] = {-1, -1, -1};  // per stream: -1 not yet known
  bool gone[3] = {false, false, false};
  int sjis_out = -1;
  const HostConsoleDiversion* diverted = nullptr;  // a full screen owns the terminal
};

// The stream receives the waiting bytes once this many have gathered.
constexpr size_t WRITE_AT = 65536;

Sink& sink() {
  static Sink s;
  return s;
}

bool is_tty(Sink& s) {
  if (s.to_tty[s.fd] < 0) s.to_tty[s.fd] = ::isatty(s.fd) ? 1 : 0;
  return s.to_tty[s.fd] == 1;
}

// Write the converted bytes to the current stream.  A stream that fails is
// given up: the rest of the console text for it is dropped.
void emit(Sink& s) {
  const long n = static_cast<long>(s.used);
  s.used = 0;
  if (n == 0 || s.gone[s.fd]) return;
  if (host_io_buffer(HOST_IO_WRITE, s.fd, s.out.data(), n, 0).failed) s.gone[s.fd] = true;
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

// Turn each CR LF in out from `from` on into LF, and hold back a CR that ends
// out.  Why on the converted bytes: CR and LF stand for themselves in both
// output character sets and are never part of a double-byte character.
void lf_line_ends(Sink& s, size_t from) {
  char* b = s.out.data();
  const char* end = b + s.used;
  const char* r = static_cast<const char*>(std::memchr(b + from, '\r', s.used - from));
  if (!r) return;
  // From each CR to the next: the CR goes when an LF follows it, and the
  // bytes up to the next CR move down whole.
  char* w = b + (r - b);
  for (;;) {
    if (r + 1 < end && r[1] == '\n') ++r;
    const char* next = static_cast<const char*>(std::memchr(r + 1, '\r', static_cast<size_t>(end - r - 1)));
    const char* stop = next ? next : end;
    std::memmove(w, r, static_cast<size_t>(stop - r));
    w += stop - r;
    if (!next) break;
    r = next;
  }
  s.used = static_cast<size_t>(w - b);
  // A held lead byte follows this CR, so no LF can.
  if (s.used > from && b[s.used - 1] == '\r' && !s.has_held) {
    --s.used;
    s.held_cr = true;
  }
}

// Convert n bytes of the text stream onto out, the held bytes first.
void take(Sink& s, const char* p, size_t n) {
  if (s.sjis_out < 0) s.sjis_out = host_locale_is_sjis() ? 1 : 0;
  // Why n + 2: the held CR, and the held lead byte that joins the first byte
  // as one character.
  const size_t room = (n + 2) * SJIS_UTF8_GROWTH;
  if (s.out.size() - s.used < room) {
    if (s.used > 0) emit(s);
    if (s.out.size() < room) s.out.resize(room < WRITE_AT * 2 ? WRITE_AT * 2 : room);
  }
  const size_t from = s.used;
  if (s.held_cr) {
    // Back into out: the pass below drops it when an LF follows.
    s.out[s.used++] = '\r';
    s.held_cr = false;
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
  if (!is_tty(s)) lf_line_ends(s, from);
}

// Write the held bytes as they stand (nothing will complete them) and
// everything else.
void drain_all() {
  Sink& s = sink();
  if (s.held_cr || s.has_held) {
    if (s.out.size() - s.used < SJIS_UTF8_GROWTH + 1) emit(s);
    if (s.out.size() < SJIS_UTF8_GROWTH + 1) s.out.resize(WRITE_AT * 2);
    if (s.held_cr) s.out[s.used++] = '\r';
    s.held_cr = false;
    if (s.has_held) {
      const char lone = s.held;
      s.has_held = false;
      convert_onto(s, &lone, 1, false);
    }
  }
  if (s.used > 0) emit(s);
}

std::string* current_capture(Sink& s) {
  if (s.fd == STDERR_FILENO && s.error_capture) return s.error_capture;
  return s.capture;
}

bool colour_wanted() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color == nullptr || *no_color == '\0';
}

}  // namespace

void host_console_write(const char* sjis, size_t n) {
  Sink& s = sink();
  if (s.capture) {
    current_capture(s)->append(sjis, n);
    return;
  }
  if (s.diverted) {
    // The full screen owns the terminal: its layer holds the text until it
    // gives the terminal back.
    s.diverted->hold(sjis, n);
    return;
  }
  if (s.gone[s.fd]) return;
  take(s, sjis, n);
  // On a terminal each line is shown as soon as it is complete.
  if (s.used >= WRITE_AT || (is_tty(s) && n > 0 && std::memchr(sjis, '\n', n) != nullptr)) emit(s);
}

void host_console_puts(const char* sjis) { host_console_write(sjis, std::strlen(sjis)); }

void host_console_to_error(bool on) {
  drain_all();
  sink().fd = on ? STDERR_FILENO : STDOUT_FILENO;
}

void host_console_color(const char* sequence) {
  Sink& s = sink();
  if (s.capture) {
    current_capture(s)->append(sequence);
    return;
  }
  if (s.diverted || s.gone[s.fd] || !is_tty(s) || !colour_wanted()) return;
  take(s, sequence, std::strlen(sequence));
}

void host_console_flush() { drain_all(); }

void host_bell() {
  Sink& s = sink();
  if (s.capture) {
    current_capture(s)->push_back('\a');
    return;
  }
  if (s.diverted) {
    s.diverted->bell();
    return;
  }
  if (s.gone[s.fd] || !is_tty(s)) return;
  take(s, "\a", 1);
  emit(s);
}

void host_console_divert(const HostConsoleDiversion* to) { sink().diverted = to; }

void host_console_capture(std::string* capture, std::string* error_capture) {
  drain_all();
  Sink& s = sink();
  s.capture = capture;
  s.error_capture = capture ? error_capture : nullptr;
  if (!capture) {
    // The streams are looked at anew: a test may have put a file in place.
    for (int fd = 0; fd < 3; ++fd) {
      s.to_tty[fd] = -1;
      s.gone[fd] = false;
    }
  }
}

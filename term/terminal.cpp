// The one file that talks to the terminal device: termios, poll, read,
// write, ioctl and the signals that must give the terminal back.
//
// Invariants:
//  1. While g_active is 1 the terminal is in raw mode on the alternate screen
//     and g_saved holds the settings to restore.
//  2. Every way out restores them: term_close (idempotent), the atexit hook,
//     and the fatal-signal handler of host/signals.cpp, which calls the hook
//     registered here (only async-signal-safe calls; term_close when a held
//     signal ends the process at its release).
//     A stop (SIGTSTP) restores them too, and the continue takes raw mode and
//     the alternate screen again and has the whole screen drawn anew; so does
//     a continue after SIGSTOP, which cannot be caught.
//  3. While g_active is 1 the console's text and bells are diverted here:
//     text is held and printed once the terminal is given back.
//  4. The renderers' pictures of the terminal (g_shown, g_grid_shown) are dropped whenever
//     the terminal may show something else (open, resize, continue), so the
//     next draw is a full one.
#include "term/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/console_out.h"
#include "host/io_full.h"
#include "host/signals.h"
#include "term/key_decode.h"
#include "term/term_render.h"

namespace {

constexpr int ESC_WAIT_MS = 50;

// Alternate screen (with the main screen's cursor saved), cursor hidden,
// attributes reset, screen cleared.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
// Attributes reset, the terminal's own cursor shape, cursor shown, main
// screen back.
constexpr char kLeave[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";

volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_resized = 0;
struct termios g_saved;
struct termios g_raw;
struct sigaction g_old_winch;
struct sigaction g_old_stop;
struct sigaction g_old_cont;
bool g_atexit_set = false;

uint64_t g_written = 0;
std::string g_held;
TermShown g_shown;
TermGridShown g_grid_shown;
const TermScreen* g_screen = nullptr;
const TermCursor* g_cursor = nullptr;
// Bytes read from the terminal and not yet decoded: g_in_len of them from
// g_in_head on.  Why this size: a paste is read in few system calls.
unsigned char g_in[4096];
int g_in_head = 0;
int g_in_len = 0;
KeyDecoder g_decoder;

// Forget every byte read and not yet decoded, and any sequence left open.
void drop_read_bytes() {
  g_in_head = 0;
  g_in_len = 0;
  g_decoder = KeyDecoder{};
}

// Decode from the front of the bytes read: 1 when bytes were used (*got_key
// then says whether they were a key, in *out), 0 when they begin a key that
// needs more (never with no_more).
int decode_read_bytes(int no_more, TermKey* out, int* got_key) {
  KeyDecodeResult r = key_decode(&g_decoder, g_in + g_in_head, g_in_len, no_more, out);
  if (r.status == KEYDEC_MORE) return 0;
  g_in_head += r.used;
  g_in_len -= r.used;
  if (g_in_len == 0) g_in_head = 0;
  *got_key = r.status == KEYDEC_KEY;
  return 1;
}

// Write all of p; gives up only when the terminal is gone.
void write_all(const char* p, size_t n) {
  HostIoResult r = host_io_buffer(HOST_IO_WRITE, STDOUT_FILENO, const_cast<char*>(p), static_cast<long>(n), 0);
  g_written += static_cast<uint64_t>(r.done);
}

// Write all of p with nothing but write (for signal handlers: host_io_full
// is async-signal-safe).
void write_from_signal(const char* p, size_t n) {
  host_io_buffer(HOST_IO_WRITE, STDOUT_FILENO, const_cast<char*>(p), static_cast<long>(n), 0);
}

// Async-signal-safe: only write and tcsetattr.
void restore_from_signal() {
  if (!g_active) return;
  g_active = 0;
  tcflush(STDIN_FILENO, TCIFLUSH);
  write_from_signal(kLeave, sizeof kLeave - 1);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
}

void on_winch(int) { g_resized = 1; }

// After a continue: raw mode and the alternate screen again, and a full
// redraw at the next draw or key wait (which the signal has interrupted).
// Async-signal-safe.
void retake_from_signal() {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_raw);
  write_from_signal(kEnter, sizeof kEnter - 1);
  g_active = 1;
  g_resized = 1;
}

// The terminal back, then stop as SIGTSTP's default action would; once
// continued, the terminal taken again.  Async-signal-safe.
void on_stop(int sig) {
  int saved_errno = errno;
  bool was_active = g_active != 0;
  restore_from_signal();
  struct sigaction dfl {
  }, mine{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, &mine);
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, sig);
  sigprocmask(SIG_UNBLOCK, &stop_only, nullptr);
  raise(sig);
  // Continued.
  sigaction(sig, &mine, nullptr);
  if (was_active) retake_from_signal();
  errno = saved_errno;
}

// A continue after a stop that could not be caught (SIGSTOP): whatever the
// shell did with the terminal meanwhile, it is taken again.  After SIGTSTP
// the stop handler does this itself and the terminal is not active here.
// Async-signal-safe.
void on_cont(int) {
  int saved_errno = errno;
  if (g_active) retake_from_signal();
  errno = saved_errno;
}

void hold_text(const char* sjis, size_t n) { g_held.append(sjis, n); }

// The console while the terminal is taken.
constexpr HostConsoleDiversion kDiversion = {hold_text, term_bell};

// A fatal signal gives the terminal back before it ends the process.
constexpr HostFatalHook kFatalHook = {restore_from_signal, term_close};

void install_signals() {
  host_catch_fatal_signals(&kFatalHook);
  struct sigaction wa;
  std::memset(&wa, 0, sizeof wa);
  sigemptyset(&wa.sa_mask);
  wa.sa_handler = on_winch;
  wa.sa_flags = 0;  // no SA_RESTART: a key wait must wake up and redraw
  sigaction(SIGWINCH, &wa, &g_old_winch);
  struct sigaction ta;
  std::memset(&ta, 0, sizeof ta);
  sigemptyset(&ta.sa_mask);
  ta.sa_handler = on_stop;
  ta.sa_flags = 0;  // as for SIGWINCH
  sigaction(SIGTSTP, &ta, &g_old_stop);
  // Why: a stop signal ignored by whoever started the program stays ignored.
  if (g_old_stop.sa_handler == SIG_IGN) sigaction(SIGTSTP, &g_old_stop, nullptr);
  ta.sa_handler = on_cont;
  sigaction(SIGCONT, &ta, &g_old_cont);
}

// The fatal signals stay caught: once the terminal is given back their
// handler only ends the process as their default would.
void restore_signals() {
  sigaction(SIGWINCH, &g_old_winch, nullptr);
  sigaction(SIGTSTP, &g_old_stop, nullptr);
  sigaction(SIGCONT, &g_old_cont, nullptr);
}

void close_at_exit() { term_close(); }

// Raw mode from the settings the terminal had.
struct termios raw_from(const struct termios& t) {
  struct termios r = t;
  // Input: no BREAK interrupt, no CR to NL (Enter must arrive as 13), no
  // parity check, no stripping of the eighth bit (UTF-8 text), no XON/XOFF
  // flow control (Ctrl-S and Ctrl-Q are keys of the line input).
  r.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR | IXOFF);
  // Output: no post-processing (the renderer's bytes go out as they are).
  r.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // Eight-bit characters.
  r.c_cflag |= CS8;
  // Local: no echo, no line editing (keys arrive one by one), no signals
  // from Ctrl-C, Ctrl-\ or Ctrl-Z (they are keys here: Ctrl-C is ROLL UP),
  // no Ctrl-V literal-next processing.
  r.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  // A read returns as soon as one byte is there; poll does the waiting.
  r.c_cc[VMIN] = 1;
  r.c_cc[VTIME] = 0;
  return r;
}

void redraw_all() {
  g_shown.valid = 0;
  if (g_screen && g_cursor) term_draw(*g_screen, *g_cursor);
}

// The key loop of both kinds of program: the next decoded key within
// timeout_ms (-1: no limit).  A resize (or a continue) redraws the screen
// model (report_resize false) or is reported (true).
TermWait wait_key(TermKey* out, int timeout_ms, bool report_resize) {
  for (;;) {
    if (g_resized) {
      if (report_resize) {
        g_resized = 0;
        g_grid_shown.valid = false;
        return TERM_WAIT_RESIZED;
      }
      g_resized = 0;
      redraw_all();
    }
    int got_key = 0;
    if (g_in_len > 0 && decode_read_bytes(0, out, &got_key)) {
      if (got_key) return TERM_WAIT_KEY;
      continue;
    }
    // What is left begins a key: keep it at the front, read its rest after
    // it.  An unfinished key or an open sequence waits a short time for its
    // rest; otherwise wait as asked.
    if (g_in_head > 0) {
      std::memmove(g_in, g_in + g_in_head, static_cast<size_t>(g_in_len));
      g_in_head = 0;
    }
    bool unfinished = g_in_len > 0 || g_decoder.open != KEYOPEN_NONE;
    int timeout = unfinished ? ESC_WAIT_MS : timeout_ms;
    struct pollfd pfd = {STDIN_FILENO, POLLIN, 0};
    int n = poll(&pfd, 1, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      raise(SIGHUP);  // the terminal cannot be waited on: treat it as gone
      return TERM_WAIT_TIMEOUT;
    }
    if (n == 0) {
      if (g_in_len > 0) {
        decode_read_bytes(1, out, &got_key);
        if (got_key) return TERM_WAIT_KEY;
        continue;
      }
      if (unfinished) {
        key_decode_pause(&g_decoder);
        continue;
      }
      return TERM_WAIT_TIMEOUT;
    }
    ssize_t got = ::read(STDIN_FILENO, g_in + g_in_len, sizeof g_in - static_cast<size_t>(g_in_len));
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      raise(SIGHUP);
      return TERM_WAIT_TIMEOUT;
    }
    if (got == 0) {
      // End of input: the terminal has hung up.
      raise(SIGHUP);
      return TERM_WAIT_TIMEOUT;
    }
    g_in_len += static_cast<int>(got);
  }
}

}  // namespace

int term_open(const char* program, std::string* why) { return term_open_sized(program, TERM_COLS, TERM_ROWS, why); }

void term_size(int* cols, int* rows) {
  struct winsize ws;
  std::memset(&ws, 0, sizeof ws);
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) ws.ws_col = ws.ws_row = 0;
  *cols = ws.ws_col;
  *rows = ws.ws_row;
}

int term_open_sized(const char* program, int min_cols, int min_rows, std::string* why) {
  if (g_active) return 0;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    if (why) *why = std::string(program) + " needs a terminal: its standard input and output must not be redirected";
    return -1;
  }
  struct winsize ws;
  std::memset(&ws, 0, sizeof ws);
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) {
    if (why) *why = std::string(program) + " cannot learn the size of this terminal";
    return -1;
  }
  if (ws.ws_col < min_cols || ws.ws_row < min_rows) {
    if (why) {
      // Why this short: it must fit on one line of the terminal it refuses.
      *why = std::string(program) + " needs at least " + std::to_string(min_cols) + " columns and " +
             std::to_string(min_rows) + " rows (this terminal has " + std::to_string(ws.ws_col) + "x" +
             std::to_string(ws.ws_row) + ")";
    }
    return -1;
  }
  if (tcgetattr(STDIN_FILENO, &g_saved) != 0) {
    if (why) *why = std::string(program) + " cannot set up the terminal: " + std::strerror(errno);
    return -1;
  }
  g_raw = raw_from(g_saved);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &g_raw) != 0) {
    if (why) *why = std::string(program) + " cannot set up the terminal: " + std::strerror(errno);
    return -1;
  }
  if (!g_atexit_set) {
    // Why: the console sink must exist before the hook is registered, so
    // that it is still alive when the hook prints the held messages.
    host_console_flush();
    std::atexit(close_at_exit);
    g_atexit_set = true;
  }
  g_active = 1;
  g_resized = 0;
  host_console_divert(&kDiversion);
  install_signals();
  write_all(kEnter, sizeof kEnter - 1);
  g_shown.valid = 0;
  g_grid_shown.valid = false;
  drop_read_bytes();
  return 0;
}

void term_close() {
  if (!g_active) return;
  // Inactive first, and the console no longer diverted: it then prints
  // instead of holding.
  g_active = 0;
  host_console_divert(nullptr);
  tcflush(STDIN_FILENO, TCIFLUSH);
  drop_read_bytes();
  write_all(kLeave, sizeof kLeave - 1);
  // TCSAFLUSH also drops whatever arrived since the flush above.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
  restore_signals();
  g_shown.valid = 0;
  g_grid_shown.valid = false;
  if (!g_held.empty()) {
    std::string held;
    held.swap(g_held);
    host_console_write(held.data(), held.size());
  }
  host_console_flush();
}

int term_is_active() { return g_active ? 1 : 0; }

void term_draw(const TermScreen& screen, const TermCursor& cursor) {
  g_screen = &screen;
  g_cursor = &cursor;
  if (!g_active) return;
  // Why here too: after a resize or a continue the screen is drawn whole,
  // also when no key wait comes first.
  if (g_resized) {
    g_resized = 0;
    g_shown.valid = 0;
  }
  std::string out;
  term_render(screen, cursor, &g_shown, &out);
  if (!out.empty()) write_all(out.data(), out.size());
}

int term_read_key(TermKey* out, int wait) {
  for (;;) {
    if (wait_key(out, wait ? -1 : 0, false) != TERM_WAIT_KEY) return 0;
    if (out->kind != TERMKEY_UNMAPPED) return 1;
  }
}

void term_draw_grid(const TermGrid& grid, const TermGridCursor& cursor) {
  if (!g_active || g_resized) return;
  std::string out;
  term_grid_render(grid, cursor, &g_grid_shown, &out);
  if (!out.empty()) write_all(out.data(), out.size());
}

TermWait term_wait_key(TermKey* out, int timeout_ms) { return wait_key(out, timeout_ms, true); }

void term_redraw_all() {
  g_shown.valid = 0;
  g_grid_shown.valid = false;
}

void term_suspend() {
  if (g_active) raise(SIGTSTP);
}

void term_discard_input() {
  drop_read_bytes();
  if (g_active) tcflush(STDIN_FILENO, TCIFLUSH);
}

void term_bell() { write_all("\a", 1); }

uint64_t term_bytes_written() { return g_written; }

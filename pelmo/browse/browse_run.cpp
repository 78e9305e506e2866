// The browser on the terminal: the one place where its state meets the
// terminal layer (term/terminal.h).  The loop draws the state, does the work
// under way a slice at a time while looking for keys between the slices,
// hands each key to the state, and does what a key asks beyond that: stop
// for the shell, hand the terminal to an editor for a memo text, quit.
#include "pelmo/browse/browse_run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/clock.h"
#include "host/editor.h"
#include "host/file_replace.h"
#include "host/read_whole.h"
#include "pelmo/browse/draw/draw.h"
#include "pelmo/cli/commands.h"
#include "pelmo/record/limits.h"
#include "pelmo/record/memo_text.h"
#include "term/terminal.h"

namespace {

constexpr int MIN_COLS = 80, MIN_ROWS = 24;
// A slice of work: records between two looks for a key, and the time a
// slice runs before the screen is drawn again.
constexpr int64_t SLICE_RECORDS = 8192;
constexpr double SLICE_SECONDS = 0.03;
// Work that takes longer than this shows how far it has come.
constexpr double PROGRESS_AFTER = 0.2;
// How often an idle browser looks whether the files changed on disk.
constexpr int DISK_LOOK_MS = 1000;

// The screen when the terminal is smaller than the browser can lay out.
void draw_too_small(TermGrid* g, int cols, int rows) {
  grid_reset(g, cols, rows);
  const std::string text = "the terminal is " + std::to_string(cols) + "x" + std::to_string(rows) +
                           ": pelmo browse needs " + std::to_string(MIN_COLS) + "x" + std::to_string(MIN_ROWS) +
                           " (q quits)";
  grid_put_ascii(g, 0, 0, text, TermStyle{}, cols);
}

// Hand the terminal to the user's editor for record rec's memo text; the
// text comes back as a change, or the reason in the message line.  False
// (with the reason on standard error) when the terminal cannot be taken
// again afterwards.
bool edit_memo(BrowseState* st, int32_t rec) {
  std::string old_utf8;
  if (!browse_memo_for_editor(st, rec, &old_utf8)) return true;
  std::string temp;
  if (host_temp_text("pelmo-memo-", ".txt", old_utf8, &temp) != 0) {
    st->message = std::string("no temporary file could be made for the text: ") + std::strerror(errno);
    st->message_kind = MESSAGE_ERROR;
    return true;
  }
  term_close();
  const int status = host_run_editor(temp.c_str());
  std::string why;
  if (term_open_sized("pelmo browse", 1, 1, &why) != 0) {
    std::fprintf(stderr, "%s; the edited text is kept in %s\n", why.c_str(), temp.c_str());
    return false;
  }
  std::string new_utf8;
  if (status != 0) {
    st->message = "the editor (" + host_editor_command() + ") " +
                  (status < 0 ? std::string("could not be started") : "ended with status " + std::to_string(status)) +
                  "; the text is unchanged";
    st->message_kind = MESSAGE_ERROR;
  } else if (host_read_regular(temp.c_str(), &new_utf8, PELMO_VALUE_LIMIT) != 0) {
    // As pelmo memo --edit: only the regular file at the name, never through
    // a link or from a FIFO put there meanwhile, and no longer than a text.
    st->message = "the edited text cannot be read back from " + temp + ": " +
                  (errno == EINVAL  ? std::string("it is no regular file (something else was put at its name)")
                   : errno == EFBIG ? "it " + memo_too_long_words()
                                    : std::string(std::strerror(errno)));
    st->message_kind = MESSAGE_ERROR;
    return true;  // kept, so that nothing typed is lost
  } else {
    browse_memo_edited(st, rec, old_utf8, new_utf8);
  }
  host_file_remove(temp.c_str());
  return true;
}

}  // namespace

int browse_run(BrowseState* st) {
  std::string why;
  if (term_open_sized("pelmo browse", MIN_COLS, MIN_ROWS, &why) != 0) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return PELMO_FAILED;
  }
  const char* no_color = std::getenv("NO_COLOR");
  st->colour = !(no_color && *no_color);
  int cols = 0, rows = 0;
  term_size(&cols, &rows);
  browse_resize(st, cols, rows);
  TermGrid grid;
  for (;;) {
    const bool small = st->cols < MIN_COLS || st->rows < MIN_ROWS;
    // The work under way, a slice at a time, until a key waits or the time
    // for a draw has come.
    bool working = false;
    if (!small) {
      const double until = host_seconds() + SLICE_SECONDS;
      do {
        working = browse_work(st, SLICE_RECORDS);
      } while (working && host_seconds() < until);
    }
    if (st->screen == ON_FORM) browse_form_memo(st);
    DrawCursor at;
    if (small) {
      draw_too_small(&grid, st->cols, st->rows);
    } else {
      at = browse_draw(&grid, *st, working && host_seconds() - st->work_started > PROGRESS_AFTER);
    }
    term_draw_grid(grid, TermGridCursor{at.shown, at.col, at.row});
    if (st->bell) {
      term_bell();
      st->bell = false;
    }
    TermKey k;
    const TermWait got = term_wait_key(&k, working ? 0 : DISK_LOOK_MS);
    if (got == TERM_WAIT_RESIZED) {
      term_size(&cols, &rows);
      browse_resize(st, cols, rows);
      continue;
    }
    if (got == TERM_WAIT_TIMEOUT) {
      if (!working) browse_check_disk(st);
      continue;
    }
    const int key = browse_key_of(k);
    if (small) {
      if (key == 'q') break;
      continue;
    }
    const BrowseRequest r = browse_handle_key(st, key);
    if (r == REQUEST_QUIT) break;
    if (r == REQUEST_SUSPEND) term_suspend();
    if (r == REQUEST_REDRAW) term_redraw_all();
    if (r == REQUEST_EDIT_MEMO && !edit_memo(st, st->memo_rec)) {
      const size_t lost = pending_count(st->pending);
      if (lost > 0) std::fprintf(stderr, "pelmo browse: %zu changes were not saved\n", lost);
      return PELMO_FAILED;
    }
  }
  term_close();
  return PELMO_OK;
}

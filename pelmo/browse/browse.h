// The browser's steps on its state (pelmo/browse/state/state.h): open the
// database, take a key, do a slice of the work, take an edited memo text,
// look at the disk.  The run (browse_run.h) calls them between drawings.
#pragma once
#include <cstdint>
#include <string>

#include "pelmo/browse/state/state.h"

// What the run must do after a key, beyond drawing.
enum BrowseRequest {
  REQUEST_NONE,
  REQUEST_QUIT,
  REQUEST_SUSPEND,
  REQUEST_REDRAW,
  REQUEST_EDIT_MEMO,  // the memo text of record memo_rec, in the user's editor
};

// Lay out the memo text of the form's record for the screen's width, when
// the record or the width changed since (reading it from the file).
void browse_form_memo(BrowseState* st);

// Open the database and start building the view.  0, or the exit status
// with the reason in *why.
int browse_open(BrowseState* st, const char* path, bool read_only, bool show_marked, std::string* why);
// The screen has a new size.
void browse_resize(BrowseState* st, int cols, int rows);
// Handle one key; what the run must do beyond drawing.
BrowseRequest browse_handle_key(BrowseState* st, int key);
// Do a slice of the work under way (up to `records` records); true when
// work remains.  Its result is taken into the view when it ends.
bool browse_work(BrowseState* st, int64_t records);
// Stop the work under way (Esc while it runs).
void browse_stop_work(BrowseState* st, const std::string& why);
// Give record rec the memo text new_utf8 as edited (UTF-8, LF line ends):
// a change, or a refusal in the message line.  What the edit leaves alone
// keeps its codes (memo_from_utf8_edit of pelmo/record/memo_text.h).
void browse_memo_edited(BrowseState* st, int32_t rec, const std::string& old_utf8, const std::string& new_utf8);
// The memo text of rec as it is to be, in UTF-8 with LF line ends (for the
// editor): false with the message set when it cannot be read.
bool browse_memo_for_editor(BrowseState* st, int32_t rec, std::string* utf8);
// Look whether the files changed on disk (another program's write); the
// message says so once.
void browse_check_disk(BrowseState* st);

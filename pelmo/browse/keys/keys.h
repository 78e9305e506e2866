// The keys of the browser: one code for each key a terminal can send
// (whatever sequence it uses for it), and the one table of what each key
// does where, from which the key handling, the help screen (?) and the line
// of keys at the bottom are all taken.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "term/terminal.h"

// Key codes: 1 to 255 a single byte as typed (text, or a control such as
// 13 Enter, 27 Esc, 9 Tab, 8 Backspace, 19 Ctrl-S); a double-byte character
// is BK_DOUBLE | lead << 8 | second; the special keys below, with BK_SHIFT
// or BK_CTRL added for their modified forms.
enum BrowseKeyCode : int {
  BK_NONE = 0,
  BK_UP = 0x1000,
  BK_DOWN,
  BK_LEFT,
  BK_RIGHT,
  BK_PGUP,
  BK_PGDN,
  BK_HOME,
  BK_END,
  BK_INS,
  BK_DEL,
  BK_F1,                 // BK_F1 + n - 1 for Fn
  BK_UNMAPPED = 0x1100,  // a character that Shift-JIS cannot hold
  BK_SHIFT = 0x10000,
  BK_CTRL = 0x20000,
  BK_DOUBLE = 0x40000,
};

constexpr int bk_ctrl(char letter) { return letter & 0x1F; }

// The code of a key as the terminal layer decoded it (BK_NONE for none).
int browse_key_of(const TermKey& k);

// What a key does.
enum BrowseAction {
  ACT_NONE,
  ACT_QUIT,
  ACT_HELP,
  ACT_UP,
  ACT_DOWN,
  ACT_PAGE_UP,
  ACT_PAGE_DOWN,
  ACT_FIRST,
  ACT_LAST,
  ACT_LEFT,
  ACT_RIGHT,
  ACT_FIRST_COLUMN,
  ACT_LAST_COLUMN,
  ACT_OPEN,  // Enter: the form of the record; in the counts, filter to the value
  ACT_BACK,  // Esc: leave the form, the counts, the help; in the grid take off the last filter
  ACT_SEARCH,
  ACT_SEARCH_NEXT,
  ACT_SEARCH_PREVIOUS,
  ACT_FILTER,
  ACT_SORT_UP,
  ACT_SORT_DOWN,
  ACT_SORT_OFF,
  ACT_COUNTS,
  ACT_EDIT_FIELD,
  ACT_SET_SELECTED,
  ACT_EDIT_MEMO,
  ACT_MARK,
  ACT_SELECT,
  ACT_SELECT_ALL,
  ACT_SELECT_NONE,
  ACT_UNDO,
  ACT_SAVE,
  ACT_RELOAD,
  ACT_TOGGLE_MARKED,
  ACT_HIDE_COLUMN,
  ACT_SHOW_COLUMNS,
  ACT_WIDER,
  ACT_NARROWER,
  ACT_GO_TO,
  ACT_CONFLICTS,
  ACT_KEEP_MINE,
  ACT_TAKE_THEIRS,
  ACT_MEMO_PANE,  // the form: move between the fields and the memo text
  ACT_SUSPEND,
  ACT_REDRAW,
};

// The screens a key can act in.
enum BrowseScreen : unsigned {
  ON_GRID = 1,
  ON_FORM = 2,
  ON_COUNTS = 4,
  ON_HELP = 8,
  ON_CONFLICTS = 16,
  ON_ALL = 31,
};

struct KeyBinding {
  unsigned screens;
  int key;
  BrowseAction action;
  const char* name;  // the key as the help shows it ("Enter", "^S", "/")
  const char* what;  // what it does, for the help
  const char* hint;  // its word on the line of keys at the bottom, or null
};

// The table, in the order the help lists it.
const std::vector<KeyBinding>& browse_bindings();
// What key does on screen (ACT_NONE when nothing).
BrowseAction browse_action(unsigned screen, int key);
// The lines of the help screen: each binding with where it acts, then the
// keys of the line in which words and values are typed.
const std::vector<std::string>& browse_help_lines();
// The line of keys for a screen: "Enter form  / search  ..." of the hint
// bindings that matter now, in the table's order, as many as fit in cols
// columns before the two that always stand at its end (? keys, q quit).
// Without changes the save and the undo are left out; read-only, every key
// that changes something; the keys of a conflict where none is at hand.
struct HintContext {
  bool changes;   // there are changes not saved
  bool writable;  // not read-only
  bool conflict;  // the record at hand is in conflict
};
std::string browse_hints(unsigned screen, int cols, const HintContext& now);

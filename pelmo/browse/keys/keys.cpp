/*
 * Translates decoded terminal keys into the browser's key codes and holds the table that gives
 * each code its action on each screen. A key passes through browse_key_of and then browse_action,
 * which looks it up in the table. The hint line and the help screen are built from the same table,
 * so a binding changed there changes in all three. The order of the table matters too: it is the
 * order of the help lines and of the hints.
 */
#include "pelmo/browse/keys/keys.h"

#include "term/key_bytes.h"

// Typed characters are returned at once, without modifier bits; only special keys go on to the
// modifiers and the key byte.
int browse_key_of(const TermKey& k) {
  switch (k.kind) {
    // The bytes 0x82 0xA0 become 0x482A0. The BK_DOUBLE bit keeps such codes apart from those of
    // the special keys.
    case TERMKEY_TEXT: return k.text_len == 2 ? BK_DOUBLE | k.text[0] << 8 | k.text[1] : k.text[0];
    case TERMKEY_UNMAPPED: return BK_UNMAPPED;
    case TERMKEY_SPECIAL: break;
  }
  const int mods = (k.shift ? BK_SHIFT : 0) | (k.ctrl ? BK_CTRL : 0);
  const unsigned b = k.key_byte;
  if (keybyte_is_function(b)) {
    // Function keys come in three runs, plain, shifted and with Ctrl, and n is how many keys of a
    // run are accepted. The start of the run is taken off, so the second key of any run gives
    // BK_F1 + 1, which is F2. The modifier bits come from the key's own shift and ctrl, not from
    // the run.
    constexpr unsigned n = KEYBYTE_F_KEYS + KEYBYTE_VF_KEYS;
    const unsigned first = b >= KEYBYTE_CTRL_F1    ? KEYBYTE_CTRL_F1
                           : b >= KEYBYTE_SHIFT_F1 ? KEYBYTE_SHIFT_F1
                                                   : KEYBYTE_F1;
    return b - first < n ? (BK_F1 + static_cast<int>(b - first)) | mods : BK_NONE;
  }
  switch (b) {
    case KEYBYTE_UP: return BK_UP | mods;
    case KEYBYTE_DOWN: return BK_DOWN | mods;
    case KEYBYTE_LEFT: return BK_LEFT | mods;
    case KEYBYTE_RIGHT: return BK_RIGHT | mods;
    // Roll up moves the text up, which shows what comes after it, so it is page down; roll down is
    // page up.
    case KEYBYTE_ROLLUP: return BK_PGDN | mods;
    case KEYBYTE_ROLLDOWN: return BK_PGUP | mods;
    case KEYBYTE_HOME: return BK_HOME | mods;
    // The Clear key counts as Home with Shift whether or not shift was reported; a second BK_SHIFT
    // from mods changes nothing.
    case KEYBYTE_CLR: return BK_HOME | BK_SHIFT | mods;
    case KEYBYTE_HELP: return BK_END | mods;
    case KEYBYTE_INS: return BK_INS | mods;
    case KEYBYTE_DEL: return BK_DEL | mods;
    default: return BK_NONE;
  }
}

// The table is built at the first call and lives until the program ends, so the reference and
// pointers into it stay good. A key may have several rows with different screens, as Enter has,
// when its action or its wording differs by screen. A row without a hint still works and is still
// in the help.
const std::vector<KeyBinding>& browse_bindings() {
  constexpr unsigned LISTS = ON_GRID | ON_FORM | ON_COUNTS | ON_HELP | ON_CONFLICTS;
  static const std::vector<KeyBinding> table = {
      {ON_GRID, 13, ACT_OPEN, "Enter", "open the record in the form", "form"},
      {ON_COUNTS, 13, ACT_OPEN, "Enter", "filter to the records that hold the value", "filter"},
      {ON_CONFLICTS, 13, ACT_OPEN, "Enter", "open the record in the form", "form"},
      {ON_FORM | ON_COUNTS | ON_HELP | ON_CONFLICTS, 27, ACT_BACK, "Esc", "back to the grid", "back"},
      {ON_GRID, 27, ACT_BACK, "Esc", "take off the last filter", nullptr},
      {ON_FORM, BK_PGDN, ACT_PAGE_DOWN, "PgDn", "the next record (the memo pane: a page down)", "next"},
      {ON_FORM, BK_PGUP, ACT_PAGE_UP, "PgUp", "the previous record (the memo pane: a page up)", "previous"},
      {ON_GRID | ON_FORM, '/', ACT_SEARCH, "/", "search as you type (from the record after the cursor)", "search"},
      {ON_GRID | ON_FORM, 'n', ACT_SEARCH_NEXT, "n", "the next record that holds the word searched", nullptr},
      {ON_GRID | ON_FORM, 'N', ACT_SEARCH_PREVIOUS, "N", "the previous record that holds it", nullptr},
      {ON_GRID, 'f', ACT_FILTER, "f", "filter: show only the records that hold a word", "filter"},
      {ON_GRID, '[', ACT_SORT_UP, "[", "sort on the current column, up", "sort"},
      {ON_GRID, ']', ACT_SORT_DOWN, "]", "sort on the current column, down", nullptr},
      {ON_GRID, '0', ACT_SORT_OFF, "0", "back to the order of the records", nullptr},
      {ON_GRID, 'F', ACT_COUNTS, "F", "counts of the values of the current column", "counts"},
      {ON_GRID | ON_FORM, 'e', ACT_EDIT_FIELD, "e", "edit the current field", "edit"},
      {ON_GRID | ON_FORM, BK_F1 + 1, ACT_EDIT_FIELD, "F2", "edit the current field", nullptr},
      {ON_GRID, '=', ACT_SET_SELECTED, "=", "set the current column of every selected record", nullptr},
      {ON_GRID | ON_FORM, 'm', ACT_EDIT_MEMO, "m", "edit the memo text in $VISUAL or $EDITOR", nullptr},
      {ON_GRID | ON_FORM, 'd', ACT_MARK, "d", "mark as deleted, or take the mark off (the selected records)", "mark"},
      {ON_GRID, ' ', ACT_SELECT, "Space", "select the record, or not, and go down", nullptr},
      {ON_GRID, 'a', ACT_SELECT_ALL, "a", "select every record shown", nullptr},
      {ON_GRID, 'A', ACT_SELECT_NONE, "A", "select none", nullptr},
      {ON_GRID | ON_FORM, 'u', ACT_UNDO, "u", "undo the last change not saved", "undo"},
      {ON_GRID | ON_FORM | ON_CONFLICTS, bk_ctrl('S'), ACT_SAVE, "^S", "save the changes", "save"},
      {ON_GRID | ON_FORM, bk_ctrl('R'), ACT_RELOAD, "^R", "read the table again (the changes stay)", nullptr},
      {ON_GRID, 'D', ACT_TOGGLE_MARKED, "D", "show or hide the records marked as deleted", nullptr},
      {ON_GRID, '-', ACT_HIDE_COLUMN, "-", "hide the current column", nullptr},
      {ON_GRID, '+', ACT_SHOW_COLUMNS, "+", "show every column again", nullptr},
      {ON_GRID, '>', ACT_WIDER, ">", "widen the current column", nullptr},
      {ON_GRID, '<', ACT_NARROWER, "<", "narrow the current column", nullptr},
      {ON_GRID, 'g', ACT_GO_TO, "g", "go to a record by its number", nullptr},
      {ON_GRID | ON_FORM, 'c', ACT_CONFLICTS, "c", "the records another program changed before a save", nullptr},
      {ON_CONFLICTS | ON_FORM, 'o', ACT_KEEP_MINE, "o", "keep this change: the next save writes it over the other",
       "mine"},
      {ON_CONFLICTS | ON_FORM, 't', ACT_TAKE_THEIRS, "t", "take the other program's record, drop this change",
       "theirs"},
      {ON_FORM, 9, ACT_MEMO_PANE, "Tab", "move between the fields and the memo text", "memo"},
      {ON_GRID | ON_COUNTS | ON_CONFLICTS | ON_HELP | ON_FORM, BK_UP, ACT_UP, "Up", "previous line (the form: field)",
       nullptr},
      {LISTS, BK_DOWN, ACT_DOWN, "Down", "next line (the form: field)", nullptr},
      {ON_GRID | ON_COUNTS | ON_CONFLICTS | ON_HELP, BK_PGUP, ACT_PAGE_UP, "PgUp", "a page up", nullptr},
      {ON_GRID | ON_COUNTS | ON_CONFLICTS | ON_HELP, BK_PGDN, ACT_PAGE_DOWN, "PgDn", "a page down", nullptr},
      {LISTS, BK_HOME, ACT_FIRST, "Home", "the first record (line)", nullptr},
      {LISTS, BK_END, ACT_LAST, "End", "the last record (line)", nullptr},
      {ON_GRID, BK_LEFT, ACT_LEFT, "Left", "the column to the left", nullptr},
      {ON_GRID, BK_RIGHT, ACT_RIGHT, "Right", "the column to the right", nullptr},
      {ON_GRID, BK_HOME | BK_CTRL, ACT_FIRST_COLUMN, "^Home", "the first column", nullptr},
      {ON_GRID, BK_END | BK_CTRL, ACT_LAST_COLUMN, "^End", "the last column", nullptr},
      {ON_ALL, '?', ACT_HELP, "?", "these keys", "keys"},
      {ON_ALL, bk_ctrl('L'), ACT_REDRAW, "^L", "draw the screen again", nullptr},
      {ON_ALL, bk_ctrl('Z'), ACT_SUSPEND, "^Z", "stop for now (fg brings it back)", nullptr},
      {ON_ALL, 'q', ACT_QUIT, "q", "quit (changes not saved are offered first)", "quit"},
  };
  return table;
}

// The code must match in full, modifiers included: Shift with Up is BK_UP | BK_SHIFT, finds no row
// and gives ACT_NONE. The first matching row wins, so two rows for one key should not share a
// screen.
BrowseAction browse_action(unsigned screen, int key) {
  for (const KeyBinding& b : browse_bindings())
    if ((b.screens & screen) && b.key == key) return b.action;
  return ACT_NONE;
}

namespace {

// browse_hints uses this to leave out keys on a read-only table. It affects the hints only:
// browse_action still returns these actions. A new action that edits has to be listed here, or its
// hint will show on a read-only table.
bool changes_something(BrowseAction a) {
  switch (a) {
    case ACT_EDIT_FIELD:
    case ACT_SET_SELECTED:
    case ACT_EDIT_MEMO:
    case ACT_MARK:
    case ACT_UNDO:
    case ACT_SAVE:
    case ACT_KEEP_MINE:
    case ACT_TAKE_THEIRS: return true;
    default: return false;
  }
}

}  // namespace

// Sorts the hints of the screen into four strings, for ordinary keys, conflict keys, undo and
// save, and help and quit, and then joins them. The widths are counted in bytes, which equals
// columns only as long as the names and hints are ASCII.
std::string browse_hints(unsigned screen, int cols, const HintContext& now) {
  // The line ends with the keys that always matter, and before them those
  // of a conflict at hand and, with changes not saved, the undo and the
  // save; the others, in the table's order, as many as fit before.
  std::string line, last, saving, deciding;
  for (const KeyBinding& b : browse_bindings()) {
    if (!(b.screens & screen) || !b.hint) continue;
    const std::string piece = std::string(b.name) + " " + b.hint;
    if (b.action == ACT_HELP || b.action == ACT_QUIT) {
      last += (last.empty() ? "" : "  ") + piece;
      continue;
    }
    // This test stands before those for save, undo and the conflict keys, so a read-only table
    // drops them whatever the other two flags say.
    if (changes_something(b.action) && !now.writable) continue;
    if (b.action == ACT_SAVE || b.action == ACT_UNDO) {
      if (now.changes) saving += piece + "  ";
      continue;
    }
    if (b.action == ACT_KEEP_MINE || b.action == ACT_TAKE_THEIRS) {
      if (now.conflict) deciding += piece + "  ";
      continue;
    }
    // Two rows can give the same piece when screen holds more than one bit: "Enter form" is there
    // for both the grid and the conflicts.
    if (line.find(piece) != std::string::npos) continue;
    line += (line.empty() ? "" : "  ") + piece;
  }
  // Each piece in deciding and saving brings its own two blanks, so either may be empty without
  // leaving a gap. On the conflicts screen with changes and a conflict this gives "o mine  t
  // theirs  ^S save  ? keys  q quit".
  last = deciding + saving + last;
  const int room = cols - static_cast<int>(last.size()) - 2;
  while (static_cast<int>(line.size()) > room) {
    const size_t cut = line.rfind("  ");
    line = cut == std::string::npos ? std::string() : line.substr(0, cut);
  }
  return line.empty() ? last : line + "  " + last;
}

// The lines are put together once, at the first call, and the same vector is returned from then
// on.
const std::vector<std::string>& browse_help_lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    // The names stand in the order of the BrowseScreen bits, so names[i] belongs to 1 << i. A new
    // screen needs a name here, a higher loop bound below and its bit in ON_ALL.
    static const char* const names[] = {"grid", "form", "counts", "help", "conflicts"};
    for (const KeyBinding& b : browse_bindings()) {
      std::string line = "  " + std::string(b.name);
      // This lines up the descriptions at column 10. It would also cut a key name longer than
      // eight characters.
      line.resize(10, ' ');
      line += b.what;
      // A key that works on every screen gets no list of places. For the grid and the form the
      // mask is 3, and the line ends in " (grid, form)".
      if (b.screens != ON_ALL) {
        std::string where;
        for (int i = 0; i < 5; ++i)
          if (b.screens & (1u << i)) where += (where.empty() ? "" : ", ") + std::string(names[i]);
        line += " (" + where + ")";
      }
      out.push_back(line);
    }
    // These lines are plain text and do not come from the table, so a change to the keys of the
    // input line has to be made here by hand. The empty first string leaves a blank line after the
    // bindings.
    static const char* const prompt[] = {
        "",
        "In the line where a word, a value or a number is typed:",
        "  Enter     take it (a search: stay on the record found)",
        "  Esc       leave it unchanged (a search: back where it began)",
        "  Left Right Home End  move; ^A ^E the start, the end",
        "  Backspace Del  take out a character; ^K to the end; ^U all",
        "  Tab       search and filter: in the fields and the memo texts, the fields, the memo texts",
        "  ^W        search and filter: full-width letters and digits as their ASCII forms, or not",
        "A field's value is Shift-JIS: its room shows in bytes (18/30), and a",
        "character that does not fit, or has no Shift-JIS form, is refused.",
    };
    for (const char* p : prompt) out.emplace_back(p);
    return out;
  }();
  return lines;
}

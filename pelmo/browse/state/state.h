// The browser's whole state, as plain data: the database read, the view,
// the columns, the changes not saved, the screen shown and what is typed
// into its line, and the work under way; and what the screen's size leaves
// for each part of it.  The key handling (browse_handle_key of
// pelmo/browse/browse.h) changes it; the drawing (browse_draw) shows it;
// only the run (browse_run.cpp) touches the terminal.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pelmo/browse/data/pending.h"
#include "pelmo/browse/data/source.h"
#include "pelmo/browse/keys/keys.h"
#include "pelmo/browse/text/edit_line.h"
#include "pelmo/browse/text/memo_wrap.h"
#include "pelmo/browse/view/columns.h"
#include "pelmo/browse/view/query.h"
#include "pelmo/browse/view/view.h"
#include "pelmo/browse/view/work.h"

// The fields of the form, one a line: those of the grid.
constexpr int FORM_FIELDS = GRID_FIELDS;

// What the line above the keys is for.
enum PromptKind {
  PROMPT_NONE,
  PROMPT_SEARCH,        // the word, searched for as it is typed
  PROMPT_FILTER,        // the word of a filter
  PROMPT_EDIT,          // a field's value
  PROMPT_SET_SELECTED,  // a value for one field of every selected record
  PROMPT_GO_TO,         // a record number
  PROMPT_QUIT,          // changes not saved: save, discard or stay
};

struct Prompt {
  PromptKind kind = PROMPT_NONE;
  EditLine line;
  int field = 0;    // EDIT, SET_SELECTED
  int32_t rec = 0;  // EDIT: the record, and its bytes as read
  unsigned char read[LAYOUT_RECORD_LENGTH] = {};
  int64_t start = 0;    // SEARCH: where the cursor stood when it began
  std::string refusal;  // why the last key was refused ("" none)
};

// The form of one record.
struct FormState {
  int field = 0;           // the field under the cursor (0 .. 8)
  bool memo_pane = false;  // Tab: the keys scroll the memo text
  int64_t memo_top = 0;    // the first memo line shown
  // The memo text as laid out: of which record, as which bytes, in which width.
  int32_t memo_rec = 0;
  int memo_cols = 0;
  bool memo_read = false;
  std::string memo;       // Shift-JIS
  std::string memo_note;  // why no text is shown ("" none)
  std::vector<WrapLine> lines;
};

struct ListState {
  int64_t cursor = 0, top = 0;
};

enum MessageKind { MESSAGE_INFO, MESSAGE_ERROR };

struct BrowseState {
  BrowseSource source;
  bool read_only = false;  // asked for, or the table may only be read
  bool asked_read_only = false;
  bool show_marked = false;  // records marked as deleted are in the view
  bool colour = true;        // NO_COLOR not set
  int cols = 80, rows = 24;  // the screen
  unsigned screen = ON_GRID;
  unsigned back_to = ON_GRID;  // where Esc goes from the help
  BrowseView view;
  GridColumns columns;
  PendingEdits pending;
  std::vector<uint64_t> selected;  // bit by record number
  int64_t selected_count = 0;
  Prompt prompt;
  FormState form;
  ListState counts_list, help_list, conflicts_list;
  CountTable counts;  // the counts shown
  int counts_field = 0;
  BrowseQuery last_search;  // for n and N
  bool searched = false;
  bool fold_width = false;  // for the next search or filter
  QueryScope scope = QUERY_EVERYWHERE;
  std::vector<BrowseQuery> filters;  // the filter of each level above the base
  Work work;                         // under way when kind != WORK_NONE
  // Work to start, in order, once the work under way is over (the filters
  // and the sort of the view again after the base is built anew).
  struct WorkOrder {
    WorkKind kind;
    BrowseQuery query;
    int field;
    bool descending;  // SORT: down; FIND: backward
  };
  std::vector<WorkOrder> queue;
  int32_t keep_rec = 0;     // the record the cursor goes back to once the view is made again
  double work_started = 0;  // seconds (host_seconds) when the work began
  bool changed_on_disk = false;
  std::string message;
  MessageKind message_kind = MESSAGE_INFO;
  bool bell = false;     // ring the bell (a key refused); the run clears it
  int32_t memo_rec = 0;  // REQUEST_EDIT_MEMO (pelmo/browse/browse.h): the record
};

// The lines of the grid, the form's page, the lists: what the screen size
// leaves for them.
int browse_page(const BrowseState& st);
// Columns before the first field on a grid line: the record number and the
// marks.
int browse_lead(const BrowseState& st);
// The lines of the form's memo pane.
int browse_memo_page(const BrowseState& st);
// Is record rec selected.
bool browse_is_selected(const BrowseState& st, int32_t rec);

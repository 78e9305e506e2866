// The changes made in the browser and not yet saved: for each record the
// bytes it held when the browser read it, the bytes it is to hold, and a new
// memo text when one was given.  Every action (a field set in one record or
// in many, a mark, a memo text) is one step that undo takes back whole; a
// record whose changes are all taken back, or set back by hand to what it
// held, has no change left.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/layout.h"

struct PendingRecord {
  unsigned char read[LAYOUT_RECORD_LENGTH];  // as read (flag and image)
  unsigned char now[LAYOUT_RECORD_LENGTH];   // as it is to be
  bool memo_changed = false;
  std::string memo;  // the new memo text, Shift-JIS with CR LF line ends
  // The last save found the record changed by another program: what the
  // file held then (the change was not written).
  bool conflict = false;
  unsigned char disk[LAYOUT_RECORD_LENGTH] = {};
};

struct PendingEdits {
  std::map<int32_t, PendingRecord> records;  // by record number
  // One entry per action: each record it touched with its state before the
  // action (absent: it had no change).
  struct Before {
    int32_t rec;
    bool existed;
    PendingRecord state;
  };
  std::vector<std::vector<Before>> undo;
};

// The record as it is to be when it has a change, else null.
const PendingRecord* pending_find(const PendingEdits& p, int32_t rec);
// The bytes to show for record rec read as `read`: the change when there is
// one, else read itself.
const unsigned char* pending_view(const PendingEdits& p, int32_t rec, const unsigned char* read);

// Start one action: the changes until the next pending_begin are undone
// together.
void pending_begin(PendingEdits* p);
// Within the action: field (0 FILENAME .. 8 FIELD_E) of record rec (read as
// `read` when it has no change yet) gets value (the field's width of
// bytes).
void pending_set_field(PendingEdits* p, int32_t rec, const unsigned char* read, int field, const char* value);
// The deletion flag: '*' or ' '.
void pending_set_flag(PendingEdits* p, int32_t rec, const unsigned char* read, unsigned char flag);
// A new memo text (Shift-JIS, CR LF line ends).
void pending_set_memo(PendingEdits* p, int32_t rec, const unsigned char* read, const std::string& memo);
// Take back the last action; false when there is none.
bool pending_undo(PendingEdits* p);

// Records with a change, and of those the ones a save found changed on disk.
size_t pending_count(const PendingEdits& p);
size_t pending_conflicts(const PendingEdits& p);
// For a record in conflict: keep the change and take what the file holds as
// read, so that the next save writes it over the other program's; or drop
// the change.  Neither can be undone.
void pending_keep_mine(PendingEdits* p, int32_t rec);
void pending_take_theirs(PendingEdits* p, int32_t rec);
// Forget a record's change once it is written (and the whole undo history,
// which no longer matches the file).
void pending_saved(PendingEdits* p, int32_t rec);
void pending_forget_history(PendingEdits* p);

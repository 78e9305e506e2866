// What the key handling of the browser shares among its files (the line,
// the changes, the view, the screens): the message line, the refusals, and
// the checks and steps that many keys make.  Not for the rest of pelmo.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pelmo/browse/browse.h"

// The bytes a word searched for or filtered by may have.
constexpr int ACT_WORD_ROOM = 60;

// The message line says text (and rings the bell for a refusal).
void act_say(BrowseState* st, const std::string& text, MessageKind kind = MESSAGE_INFO);
void act_refuse(BrowseState* st, const std::string& why);
// False, or true with a refusal when work goes on that a new view would
// spoil.
bool act_busy(BrowseState* st);
// True, or false with a refusal when the browser may change nothing.
bool act_writable(BrowseState* st);
// Start a kind of work (after the work under way).
void act_order(BrowseState* st, WorkKind kind, const BrowseQuery& q, int field, bool descending);
// Open the line for kind, holding value, of room bytes.
void act_open_prompt(BrowseState* st, PromptKind kind, const std::string& value, int room);
// The record under the cursor and its bytes as read; false when there is
// none or (with a refusal) it cannot be read.
bool act_current_record(BrowseState* st, int32_t* rec, unsigned char* read);
// The selected records, in record order.
std::vector<int32_t> act_selected(const BrowseState& st);
// The records in conflict, in record order.
std::vector<int32_t> act_conflicts(const BrowseState& st);

// The line at the bottom (browse_prompt.cpp): a key while it is open.
BrowseRequest act_prompt_key(BrowseState* st, int key);
// The changes (browse_changes.cpp).
void act_toggle_select(BrowseState* st, int32_t rec);
void act_mark(BrowseState* st);
void act_edit_field(BrowseState* st);
BrowseRequest act_save(BrowseState* st);
// The view (browse_view_keys.cpp).
void act_unfilter(BrowseState* st);
void act_rebuild(BrowseState* st);
void act_reload(BrowseState* st);

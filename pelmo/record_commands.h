// pelmo's commands that change records in place: set, mark, unmark, memo and
// add.  Each writes through pelmo/record_edit.h.
#pragma once

extern const char PELMO_MARK_USAGE[];
extern const char PELMO_UNMARK_USAGE[];
extern const char PELMO_MEMO_USAGE[];
extern const char PELMO_SET_USAGE[];
extern const char PELMO_ADD_USAGE[];
int pelmo_mark(int argc, char** argv);
int pelmo_unmark(int argc, char** argv);
int pelmo_memo(int argc, char** argv);
int pelmo_set(int argc, char** argv);
int pelmo_add(int argc, char** argv);

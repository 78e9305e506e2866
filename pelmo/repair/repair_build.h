// Writing what a repair plan says: the new table, the new memo file and the
// kept file, each into a new, empty file of the file layer, from the old
// files open for reading.  Nothing here names, renames or removes a file.
#pragma once
#include "db/read_only.h"
#include "pelmo/repair/repair_plan.h"

// The new table: the plan's header, records 1 to plan.copied from the old
// file with the plan's edits, the records it adds, the end mark.  True, or
// false when a read or a write failed.
bool repair_write_table(const DbReadTable& old, const RepairPlan& plan, int fd);
// The new memo file: the plan's header, the old bytes from block 1 to
// plan.memo_copy_end at their offsets (a hole of a sparse file stays a
// hole), the end mark that a text without one gets, the new texts and the
// spare end mark; a copy of the old file when the plan changes nothing in
// it.  True, or false when a read or a write failed.
bool repair_write_memo(DbReadMemo* old, const RepairPlan& plan, int fd);
// The kept file: a first line that names the database, then each kept
// piece as a line "--- WHAT (N bytes)", its N bytes as they were and a line
// feed.  True, or false when a read or a write failed.
bool repair_write_kept(const DbReadTable& old, const DbReadMemo& memo, const RepairPlan& plan, const char* database,
                       int fd);

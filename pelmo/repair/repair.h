// The whole repair of a database, as pelmo repair runs it: the table opened
// and locked, the plan made (pelmo/repair/repair_plan.h), the new files
// built beside the old ones, checked, forced to the disk and put in place.
//
// Promises:
//   - a sound database is only read: nothing is made, written or renamed;
//   - the old files are never written: what changes is built under new
//     names in the same directory and renamed over the old names, with the
//     kept file, as one (db/pair_replace.h: a kill at any moment leaves,
//     once the next program has opened the database, the old database and
//     nothing of the repair's beside it, or the repaired one with its kept
//     file); when one file alone changes, only that one is replaced, the
//     other serving it as it did (the memo file built keeps every byte of
//     the old one at its offset);
//   - before anything gets a name, the new database is checked (pelmo
//     check's rules) and must be sound; it is forced to the disk, and both
//     old files must still be what was read (size and time);
//   - what the new files do not hold is in the kept file, which gets its
//     name once the database files have theirs;
//   - the table is locked exclusively from the open to the renames (shared
//     for a dry run and for -o, which only read it), and the new table from
//     the moment it is made.
#pragma once
#include <string>

#include "pelmo/repair/repair_plan.h"

struct RepairRequest {
  const char* name = nullptr;    // the table, as the file layer takes it
  const char* given = nullptr;   // the same as the user gave it, for messages and the kept file
  const char* output = nullptr;  // -o: the new table's name, nullptr to repair in place
  bool dry_run = false;
  double wait_seconds = 0;
};

enum RepairStatus {
  REPAIR_SOUND,     // nothing to mend: nothing written (with -o: the copy made)
  REPAIR_DONE,      // repaired (with -o: the new database made)
  REPAIR_LISTED,    // a dry run: the plan made, nothing written
  REPAIR_REFUSED,   // not repaired, nothing written: in use, a directory that takes no new file
  REPAIR_UNUSABLE,  // the database cannot be used: unreadable, its memo file missing, no Pelmora
                    // table, not a regular file of its own name
  REPAIR_FAILED,    // a step failed: the database is as it was (why says so otherwise)
};

struct RepairOutcome {
  int status = REPAIR_FAILED;
  std::string why;          // for the refusals and failures, in words, after the table's name
  std::string not_pelmora;  // a refused table of another kind: check's reason
  bool in_use = false;      // refused: another program holds a lock on the table
  RepairPlan plan;
  std::string kept_suffix;  // the kept file is the new table's name and this ("" when none)
};

// The kept file's name is the new table's name followed by this, or by this
// and ".2", ".3", ... when that name is taken.
extern const char REPAIR_KEPT_SUFFIX[];

void repair_database(const RepairRequest& request, RepairOutcome* out);

// The steps a repair that writes passes (fault_step, host/fault.h), besides
// those of a pair replacement (db/pair_replace.h), so that a test can stop
// the program at each.
constexpr char REPAIR_STEP_CHECKED[] = "repair: new files checked";
constexpr char REPAIR_STEP_PUT[] = "repair: new files in place";

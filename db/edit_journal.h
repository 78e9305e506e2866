// An edit of a database in place, all or nothing: whatever one command
// changes (mark and unmark of many records, add of many files, memo --set,
// import's append and --update, and any later one such as a scan or the
// browser's save) reaches the database whole or not at all, also when the
// program is killed, and a failure on the way takes all of it back.
//
// How:
//   1. db_edit_begin, before the first write: the journal (db/journal.h)
//      with the line "edit ..." that says where both files end (the table
//      after its counted records, the memo file's size and next block).
//   2. New texts and records go past those ends (dbt_append_texts, the
//      caller's own appends), where no reader looks, each file's first one
//      told to the journal before (db_edit_appending); the memo header may be
//      written at once.  Every write into the table that a reader would see
//      (a record's bytes, the header's count and date) is held instead
//      (db_edit_hold), and reads see the held bytes (db_edit_overlay).
//   3. db_edit_commit: both files forced to the disk; the held writes go
//      into the journal after the line "commit N BYTES SUM", in one write,
//      and the journal is forced to the disk: from here on the edit is made.
//      Then they are written in place, the table forced, the journal
//      removed.
//   4. Or db_edit_take_back: each file that was added to cut back to where
//      it ended (the table after its counted records and its end mark, the
//      memo file with its next block as it was), the journal removed.  A
//      file that was not added to is left as it is, whatever lies past its
//      ends (records the header does not count stay).
// A kill before the commit's journal is on the disk: the next program that
// opens the database (db/settle.h) takes the edit back; after: it writes the
// held writes again (they are whole bytes, so writing them twice does what
// once does).  The caller holds the table's exclusive lock throughout.
//
// What a stopped system (not a kill) may leave before the commit: texts in
// the memo file that no record names (as memo --set leaves an old one), and
// bytes after the table's counted records; never a record that names a text
// that is not there.
//
// The steps call fault_step (host/fault.h) with the texts below.
//
// Paths are in the encoding the file layer is set to (host_paths_are_sjis).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/journal.h"

struct DbEdit {
  DbJournal journal;
  bool begun = false;
  int table_fd = -1;      // the caller's descriptors (not this module's)
  int memo_fd = -1;       // -1: the edit writes no memo file
  int64_t table_end = 0;  // after the counted records, where the end mark stands
  int64_t memo_size = 0;
  int32_t memo_next = 0;
  bool table_added = false, memo_added = false;  // told to the journal
  // The held writes into the table, in the order they were held, and
  // where each starts (for the reads, which see them in that order).
  struct Held {
    int64_t offset;
    std::string bytes;
  };
  std::vector<Held> held;
  std::multimap<int64_t, size_t> held_at;
  int64_t longest = 0;  // the longest held write
};

// Why an edit cannot begin on the table open on table_fd (its counted
// records ending at table_end) and its memo file on memo_fd (-1: none, its
// first free block memo_next): bytes past the counted records and their end
// mark, or a memo file whose next block does not fit its size.  Those are
// damage that a repair recovers, and an edit would write over them or cut
// them away.  "" when it can begin; the reason ends "run pelmo repair".
std::string db_edit_damage(int table_fd, int64_t table_end, int memo_fd, int32_t memo_next);

// Step 1, for the table at table_name open on table_fd (its counted records
// ending at table_end) and its memo file on memo_fd (-1 when the edit writes
// none; its first free block memo_next).  0, or -1 with nothing made.
int db_edit_begin(DbEdit* e, const char* table_name, int table_fd, int64_t table_end, int memo_fd, int32_t memo_next);
// Before the first write past the table's counted records (table) or the
// memo file's next block (memo): the journal is told, so that a take-back
// cuts that file back.  0, or -1 when the journal cannot be written.
int db_edit_appending(DbEdit* e, bool table, bool memo);
// Hold a write of n bytes at offset of the table until the commit.
void db_edit_hold(DbEdit* e, int64_t offset, const void* bytes, long n);
// Lay the held writes that meet [offset, offset + n) over bytes, read from
// there.
void db_edit_overlay(const DbEdit* e, int64_t offset, void* bytes, long n);

enum DbEditCommit {
  DB_EDIT_MADE = 0,     // every write in place, the journal gone
  DB_EDIT_UNMADE = 1,   // it failed before the edit was made: all taken back
                        // (or, when even that failed, left in a journal
                        // without a whole commit, which the next program
                        // that opens the database takes back)
  DB_EDIT_PENDING = 2,  // the edit is made: the journal holds the commit
                        // whole, but it could not be forced to the disk or a
                        // write in place failed; it stays, and the next
                        // program that opens the database finishes the edit
};
// Step 3.
DbEditCommit db_edit_commit(DbEdit* e);
// Step 4.  0, or -1 when a file could not be cut back (the journal then
// stays, for the next program).
int db_edit_take_back(DbEdit* e);

// The steps' texts for fault_step.
constexpr char DB_EDIT_STEP_BEGUN[] = "edit: journal made";
constexpr char DB_EDIT_STEP_FORCED[] = "edit: appended bytes forced";
constexpr char DB_EDIT_STEP_COMMITTED[] = "edit: committed";
constexpr char DB_EDIT_STEP_WRITTEN[] = "edit: written in place";
constexpr char DB_EDIT_STEP_ENDED[] = "edit: journal removed";

// The journal of a database: a small file beside its table, named as the
// table with ".journal" added (D.DBF.journal beside D.DBF and D.DBT), that a
// job which changes the database in more than one step makes before its
// first step and removes after its last.  A kill (or a stopped system) in
// between leaves it behind, and the next program that opens the database
// settles it (db/settle.h) before it reads anything: it finishes what the
// job had made sure of, or takes back what it had not.
//
// One job at a time: the journal is made exclusively (a journal that is
// there, a symbolic link included, stops the job), and the job that made it
// holds an exclusive lock on it (host/file_lock.h) until it is removed.  So a
// journal that no program holds is one that a stopped job left; a program
// that finds it held waits for the holder (a job at work, or another
// program settling it) or gives up as in use.
//
// What it holds: lines of text, each ended by a line feed and written in
// one write, after the first line, which says whose journal it is:
//   Pelmora journal 1
//   <kind> ...          what the job does (db/pair_replace.h: "pair")
//   ...                 what the job adds as it goes
// A last line without its line feed was cut off by the stop and is no line.
// The journal gets the permission bits, owner and group of the table (as far
// as this process may give a file away), so that whoever may write the
// database may settle it.
//
// Paths are in the encoding the file layer is set to (host_paths_are_sjis).
#pragma once
#include <string>
#include <vector>

#include "host/file_replace.h"

constexpr char DB_JOURNAL_SUFFIX[] = ".journal";
constexpr char DB_JOURNAL_FIRST_LINE[] = "Pelmora journal 1";

// The journal's name of the table at table_name.
std::string db_journal_name(const char* table_name);

// The longest journal of this system; a longer file at a journal's name is
// none.
constexpr int64_t DB_JOURNAL_LONGEST = int64_t{1} << 28;

// A journal made by this program.
struct DbJournal {
  HostReplace file;  // made at the journal's name, never renamed
  bool locked = false;
};

// Make the journal of the table at table_name: new, exclusively, locked,
// with the mode and owner of like, holding the first line and then line
// (one line, without its line feed).  0; -1 with nothing made (errno EEXIST
// when a journal, or anything else, has that name).
int db_journal_begin(const char* table_name, const HostFileId& like, const std::string& line, DbJournal* j);
// Add one line (without its line feed) in one write; with force, the
// journal's bytes and its name are then forced to the disk.  0, or -1.
int db_journal_add(DbJournal* j, const std::string& line, bool force);
// The same for bytes that a kind lays out itself (a line, and what its
// line says follows it), written as they are in one write.  Nothing is
// written, and -1 returned with errno EFBIG, when the journal would grow
// past DB_JOURNAL_LONGEST, which no reader takes for a journal.
int db_journal_add_bytes(DbJournal* j, const std::string& bytes, bool force);
// Force the journal's bytes and its name to the disk.  0, or -1.
int db_journal_force(DbJournal* j);
// The journal's size now, and its bytes cut back to size (what was added
// after it gone).  -1 on a failure.
int64_t db_journal_size(DbJournal* j);
int db_journal_cut(DbJournal* j, int64_t size);
// Let the journal go: with remove, its name goes first (when it still holds
// the journal made); without, it stays for the next program to settle.
// Then the lock is given back and the file closed.  Safe to call twice.
void db_journal_end(DbJournal* j, bool remove);

// ---- A journal that a stopped job left, for the programs that settle it.

// How the look for a journal left behind came out.
enum DbJournalFound {
  DB_JOURNAL_NONE,        // no journal: nothing to settle
  DB_JOURNAL_OPEN,        // opened, locked, read: settle it
  DB_JOURNAL_HELD,        // another program holds it (waited for as long as asked)
  DB_JOURNAL_LOCKED_OUT,  // it is not held, but this program may not open it
                          // for writing, so it cannot settle it
  DB_JOURNAL_STRANGE,     // no journal of this system (no regular file of one
                          // name, or not its first line), left as it is
};

struct DbJournalLeft {
  int fd = -1;                     // open and locked (DB_JOURNAL_OPEN)
  std::string name;                // the journal's name
  HostFileId id{};                 // the journal file: its owner made it
  std::vector<std::string> lines;  // the whole lines after the first
  std::string bytes;               // the whole journal as it was read
  int error = 0;                   // errno of an open that failed
};

// Look for the journal of the table at table_name, and take it when it is
// there and nobody holds it: opened without following a symbolic link,
// locked exclusively (waiting up to wait_seconds for a holder), read.  A
// journal that was removed while the lock was waited for counts as none.
// A journal whose first line is not whole (the job was stopped while it
// made the journal) is opened with no lines.
DbJournalFound db_journal_take(const char* table_name, double wait_seconds, DbJournalLeft* left);
// Remove the journal taken (when its name still holds it), force the
// directory, and let it go.
void db_journal_settled(DbJournalLeft* left);
// Let a journal taken go without removing it.
void db_journal_leave(DbJournalLeft* left);

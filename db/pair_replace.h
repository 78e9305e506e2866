// Replacing a database's two files, its table and its memo file, as one: no
// program that locks ever opens a new table beside the old memo file or the
// other way round, and a kill at any moment leaves the old database or the
// new one, whole once the next program has opened it (db/settle.h).  For
// every job that makes both files anew over an existing database or under
// free names: clear and delete-all, import --replace and --new, a repair
// (of one file or both, with its kept file), a pack (the table alone), and
// any later one.
//
// The steps, and what a kill after each leaves:
//   1. db_pair_begin: the journal (db/journal.h) with the line "pair
//      replace" or "pair new", then the two new files beside the names,
//      TABLE.replacing and MEMO.replacing (MEMO the memo file's name), each
//      made exclusively and locked exclusively before it has any other name.
//      Killed: the next program removes the new files and the journal; the
//      old database stays as it was.
//   2. The caller writes both new files, through table.fd and memo.fd (it
//      may hand them to the engine, which closes them: the locks stay, held
//      through this module's own descriptors).
//   3. db_pair_ready: the new files get the mode, owner and group of the
//      files they replace and are forced to the disk; then the line
//      "ready DEVICE TABLE-INODE MEMO-INODE" goes into the journal, forced
//      to the disk with its name.  Killed: as after step 1.
//   4. db_pair_put: the old files checked unchanged (the stamps the caller
//      took when it read them, directly before the first rename and after
//      the last sync), the new table renamed over the table's name, at once
//      the new memo file over the memo name, the directory forced.  Killed
//      between the two renames: the next program finds the new table at its
//      name and the ready line, and puts the new memo file in place itself.
//      A new database (DB_PAIR_NEW) goes the other way round, and over
//      nothing: the memo file takes its free name first, then the table
//      takes its own, so that a table under its name always has its memo
//      file.  A name that something took meanwhile stays as it is, and a
//      memo file put in place before the table's name was found taken is
//      removed again.  Killed between the two renames: the next program
//      finds no new table at its name, and takes the new database back,
//      the memo file at its name too (the very file the ready line names,
//      of one name and of the journal's owner; any other file there stays).
//      The database is there exactly when its table is.
//   5. db_pair_end: the journal removed, then the locks given back.
// A replacement in place may make one file alone (the other serving it as
// it stands), and any replacement may carry a companion: a file that goes
// with the new database (a repair's kept file), made in step 1 as
// TABLE SUFFIX.replacing, forced in step 3, and in step 4, once the
// database is in place, renamed to the first free name of TABLE SUFFIX,
// TABLE SUFFIX.2, TABLE SUFFIX.3, ...  A kill leaves it under its name beside
// the new database, or nothing of it beside the old one: the next program
// names it when it finishes the replacement, and removes it when it takes
// the replacement back.  The journal's first line says which files are made
// and the companion's suffix ("pair replace table with .kept"), so that a
// program that does not know them refuses the journal.
//
// The caller holds the exclusive lock on the old table (replace) from before
// step 1 to after step 5, and the new files are locked from step 1 on, so
// every program that locks is kept away from both names until the journal
// is gone; one that waited for the old table's lock finds, once it has it,
// that the name holds another file, and opens the name again
// (host/file_lock.h).
//
// Why no check between the two renames: nothing is forced to the disk
// there, and with the new table in place the only way to a whole database is
// the new memo file, which a check could not change.
//
// The steps call fault_step (host/fault.h) with the texts below, so that a
// test can stop the program at each.
//
// Paths are in the encoding the file layer is set to (host_paths_are_sjis).
#pragma once
#include <string>

#include "db/journal.h"
#include "host/file_lock.h"
#include "host/file_replace.h"

// The name a new file has beside the name it is to take.
constexpr char DB_PAIR_SUFFIX[] = ".replacing";

// Where the names are.
enum DbPairMode {
  DB_PAIR_REPLACE,  // both names hold the database the new files replace
  DB_PAIR_NEW,      // both names are free, and must still be when the files
                    // take them: nothing that appeared there meanwhile is
                    // ever replaced
};

// What a replacement makes: both files (always for DB_PAIR_NEW) or, in
// place, one of them, and a companion or none.
struct DbPairFiles {
  bool table = true, memo = true;
  const char* with = nullptr;  // the companion's suffix: a dot, then letters and
                               // digits (".kept"); nullptr for none
};

struct DbPairReplace {
  HostReplace table, memo;  // the new files; fd for the caller to write (-1 for
                            // a file not made)
  HostReplace with;         // the companion, when there is one; fd the same
  DbJournal journal;
  std::string table_name, memo_name;
  DbPairMode mode = DB_PAIR_REPLACE;
  DbPairFiles files;
  std::string with_suffix;  // the companion's suffix; "" for none
  std::string with_name;    // the name it took (db_pair_put); "" before
  bool ready = false;
  bool table_put = false, memo_put = false, with_put = false;
};

// Step 1.  like is what the journal is given: the old table (replace) or
// host_new_file_like() (new).  0 with the new files made; -1 with nothing
// made (errno EEXIST when a journal or a new file's name is taken).
int db_pair_begin(const char* table_name, DbPairMode mode, const HostFileId& like, DbPairReplace* p,
                  const DbPairFiles& files = DbPairFiles{});
// The name of a new file, TABLE.replacing, MEMO.replacing or the companion's
// TABLE SUFFIX.replacing (with: its suffix, or nullptr) of the table at
// table_name, that something already holds (what a failed db_pair_begin met,
// for its message); "" when all are free.
std::string db_pair_blocker(const char* table_name, const char* with = nullptr);
// The first free name of TABLE SUFFIX, TABLE SUFFIX.2, ... (up to .1000)
// that a companion would take now, as the suffix after the table's name
// ("" when all are taken), so that a caller can give up before anything is
// put.
std::string db_pair_with_free(const char* table_name, const char* with);
// Step 3: the files made (the companion given the mode, owner and group of
// like_table).  0, or -1 when a mode could not be set or a sync failed.
int db_pair_ready(DbPairReplace* p, const HostFileId& like_table, const HostFileId& like_memo);

enum DbPairPut {
  DB_PAIR_PUT = 0,          // both files in place
  DB_PAIR_CHANGED = 1,      // an old file was changed meanwhile: nothing put
  DB_PAIR_NAMES_TAKEN = 2,  // new: a name was taken meanwhile: nothing put
  DB_PAIR_NOT_PUT = 3,      // a rename failed: nothing put
  DB_PAIR_HALF = 4,         // the new table is in place and the memo file could
                            // not follow: the journal stays, and the next
                            // program that opens the database puts it there
  DB_PAIR_WITH_UNNAMED = 5,  // the new database is in place and its companion
                             // could not be given a name: the journal stays, and
                             // the next program that opens the database names it
};
// Step 4.  old_table and old_memo (replace; either may be null) are the
// stamps of the old files as the caller read them.  Pre: db_pair_ready.
DbPairPut db_pair_put(DbPairReplace* p, const HostFileStamp* old_table, const HostFileStamp* old_memo);
// Step 5, and the end after a failure on the way: what was not put is
// removed (the new files first, then the journal), except after
// DB_PAIR_HALF and DB_PAIR_WITH_UNNAMED, which leave the journal, and the
// new memo file and the companion, for the next program.  Closes this module's descriptors (the caller closes its own or
// the engine's).  Safe to call twice.
void db_pair_end(DbPairReplace* p);

// The steps' texts for fault_step.
constexpr char DB_PAIR_STEP_BEGUN[] = "pair: journal made";
constexpr char DB_PAIR_STEP_MADE[] = "pair: new files made";
constexpr char DB_PAIR_STEP_FORCED[] = "pair: new files forced";
constexpr char DB_PAIR_STEP_READY[] = "pair: journal ready";
constexpr char DB_PAIR_STEP_TABLE_PUT[] = "pair: table in place";
constexpr char DB_PAIR_STEP_MEMO_PUT[] = "pair: memo file in place";
constexpr char DB_PAIR_STEP_WITH_PUT[] = "pair: companion named";
constexpr char DB_PAIR_STEP_ENDED[] = "pair: journal removed";

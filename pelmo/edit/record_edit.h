// A Pelmora database opened to change records in place, and the order in
// which a change reaches its files.  Whatever one command changes is one
// edit, all or nothing (db/edit_journal.h): a kill or a failure anywhere
// leaves every record as it was, or every record as the command made it.
//   1. at the first write, the database's journal beside the table, which
//      says where both files end;
//   2. new memo texts at the end of the memo file, forced to the disk
//      (db/memo_append.h), and records added after the last one, with the
//      end mark: past what the headers count;
//   3. at the close: each changed record (the bytes that differ) and the
//      table header (only where its date or count changes), first into the
//      journal, forced to the disk, then in place.
// A failure before that takes everything back (both files cut back to
// where they ended); the next program that opens the database after a kill
// does the same, or writes the changes again when the journal has them.
// Reads of a record see what was written to it before.  Termination
// (SIGTERM, SIGHUP, SIGQUIT) is held from the first write to the close.
// Every refusal is made before the first write.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "db/edit_journal.h"
#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"

// A record as the file holds it: the deletion flag, then the 193-byte image.
using EditRecord = unsigned char[LAYOUT_RECORD_LENGTH];

struct EditDb {
  const char* command = "";  // for messages: "pelmo COMMAND: NAME: ..."
  const char* given = "";    // the table's name as given
  DbTable table{};
  DbMemo memo{};           // open only when asked for
  int64_t table_size = 0;  // bytes, when opened
  int64_t memo_size = 0;
  int32_t header_count = 0;  // the record count the header on disk holds
  bool changed = false;      // something was written
  bool held = false;         // termination is held
  DbEdit edit;               // the edit the writes make, begun at the first
  // When set, each message is kept here as a line ("what", without the
  // command and the name) instead of printed: for a program that owns the
  // screen.
  std::string* messages = nullptr;
  // After edit_close: the change stands, made or left in its journal for
  // the next program that opens the database to finish (also when the close
  // then failed).
  bool change_stands = false;

  EditDb() = default;
  EditDb(const EditDb&) = delete;
  EditDb& operator=(const EditDb&) = delete;
  // What edit_close has not closed yet it closes now, in its order, so
  // that no way out of a command leaves a file open or termination held;
  // what was written is taken back, as by edit_close with a failure: a
  // command makes its change only by calling edit_close with status 0.
  ~EditDb();
};

// Print "pelmo COMMAND: NAME: what" on standard error (or keep "what" in
// db->messages); returns PELMO_FAILED.
int edit_refuse(const EditDb* db, const std::string& what);
// Print "pelmo COMMAND: NAME: what" the same way (or keep "what"):
// something worth a word that does not stop the command.
void edit_note(const EditDb* db, const std::string& what);

// Open the table at path for writing in place (and its memo file when
// with_memo): a regular file, not reached through a symbolic link, of the
// Pelmora layout (record length 194), held with an exclusive lock (waited
// for up to wait_seconds when another process holds it).  0, or the exit
// status after the reason was printed (nothing is open then).
int edit_open(EditDb* db, const char* command, const char* path, bool with_memo, double wait_seconds);
// The same for a command that only reads what it would change (a dry run):
// both files opened as edit_open opens them, so that it refuses what the
// command itself would refuse (a symbolic link, no regular file, a file
// this process may not write), but the table under a shared lock, so that
// readers go on.  Nothing may be written through db; edit_close then only
// closes.
int edit_open_reading(EditDb* db, const char* command, const char* path, bool with_memo, double wait_seconds);

// A record number as given on the command line: decimal digits only.
bool edit_parse_number(const char* text, int32_t* n);
// 0 when record n is one of the file records (3 to the count) that the file
// holds whole; else the reason, with the count, is printed and the status
// returned.
int edit_check_file_record(EditDb* db, int32_t n);
// Read record n (its flag and image) as the file holds it.  0, or the
// status after the reason was printed.
int edit_read(EditDb* db, int32_t n, EditRecord record);
// The same without a message: true when read.
bool edit_read_quietly(EditDb* db, int32_t n, EditRecord record);
// The memo text at block as its Shift-JIS bytes without the 1Ah (a text
// without one runs to the end of the file's data: a hole of a sparse file
// that runs to its end is no part of it).  0, or the status after the
// reason was printed (a block outside 1 to next_block - 1 included, and a
// text that runs past 2 GiB without its 1Ah).
int edit_read_text(EditDb* db, int32_t block, std::string* text);

// Point a record (flag and image) at the memo text at block: its SOURCELIST
// as the layout writes a block number.
void edit_point_at_block(EditRecord record, int32_t block);

// Write the bytes of record n that differ between was and now, in one write.
// 0, or the status after the reason was printed.
int edit_write(EditDb* db, int32_t n, const EditRecord was, const EditRecord now);
// Store texts at the end of the memo file and force them to the disk (step
// 1 above); blocks[k] receives text k's block.  0, or the status.
int edit_store_texts(EditDb* db, const std::string_view* texts, int count, int32_t* blocks);
// Add count records (flag and image each, back to back) after the last one
// in one write that ends with the end mark.  Pre: the file holds every
// record its header counts (edit_check_appendable).  0, or the status.
int edit_append(EditDb* db, const unsigned char* records, int32_t count);
// 0 when records can be added: the file holds every record its header
// counts and the memo file is open; else the status after the reason.
int edit_check_appendable(EditDb* db);

// 0 when bytes more bytes (what the command will add to both files) fit on
// the file system of the table, with room for the journal; else the status
// after "not enough free disk space" with both counts.  A command calls it
// before its first write.
int edit_check_room(EditDb* db, int64_t bytes);

// With status 0: the edit made (step 3 above, the header where its date
// (today) or count changed); with another status, or when the edit cannot
// be made: everything written taken back.  Then both files are closed and
// termination no longer held (a held signal then ends the program).
// Returns status, or PELMO_FAILED when the edit was not made (nothing was
// changed then, unless the message says that the next program finishes it).
int edit_close(EditDb* db, int status);

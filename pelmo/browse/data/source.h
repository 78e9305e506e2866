// The database as the browser reads it: the table and its memo file opened
// for reading only and without a lock, so that browsing never stops another
// program from writing; every read is a positioned read of the file as it
// is now.  What the browser shows may therefore be older than the file, or
// (during another program's write) half of a change: nothing is written from
// it without the save's check that each record still holds what was read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "db/layout.h"
#include "db/read_only.h"
#include "host/file_lock.h"
#include "pelmo/record/field_name.h"

// A record as the file holds it: the deletion flag, then the 193-byte image.
using BrowseRecord = unsigned char[LAYOUT_RECORD_LENGTH];

struct BrowseSource {
  std::string path;          // the table's name as given
  DbReadTable table{};       // fd -1 when closed
  DbReadMemo memo;           // fd -1 when the memo file could not be opened
  std::string memo_problem;  // why not, in words ("" when open)
  HostFileStamp table_stamp{}, memo_stamp{};
  int64_t last = 0;  // the last file record the file holds whole (2 when none)
  unsigned char caption[LAYOUT_RECORD_LENGTH] = {};
  bool has_caption = false;
  FieldNames names;        // the column names by record 1's captions
  bool may_write = false;  // the user may open the table for writing
  // The bytes of a run of records that source_read_many reads at once.
  mutable std::vector<unsigned char> span;
  BrowseSource() { table.fd = -1; }
  ~BrowseSource();
  BrowseSource(const BrowseSource&) = delete;
  BrowseSource& operator=(const BrowseSource&) = delete;
};

// Open the database at path, what a stopped job left settled first (as
// db/settle.h says).  0; or PELMO_UNUSABLE with the reason in *why ("no such
// file", "is no Pelmora table: ...", a journal that cannot be settled), or
// PELMO_IN_USE while another program's change goes on (what was open
// before stays open then).  A memo file that cannot be read leaves the
// table open with memo_problem set.
int source_open(BrowseSource* s, const char* path, std::string* why);
// Close both files; a closed source may be closed again.
void source_close(BrowseSource* s);

// Read record n (1 to last) into rec: false when it cannot be read.
bool source_read(const BrowseSource* s, int64_t n, unsigned char* rec);
// Read the records named by recs[0 .. count) (any order, each 3 to last)
// into out, record k at out + k * 194, reading runs of nearby records in one
// read.  False when one cannot be read.
bool source_read_many(const BrowseSource* s, const int32_t* recs, int count, unsigned char* out);

// The records of a run read at once, from first on: record r at
// bytes + (r - first) * 194 (valid until the next read of s).
struct RecordRun {
  int32_t first = 0;
  const unsigned char* bytes = nullptr;
};
// Read one run of nearby records that holds recs[0 .. *taken) of the count
// at recs (ascending, each 3 to last; *taken at least 1), in one read and
// with nothing copied.  False when it cannot be read.
bool source_read_run(const BrowseSource* s, const int32_t* recs, int count, int* taken, RecordRun* run);

// The memo text that record rec names, Shift-JIS without its 1Ah: 1 with
// *text (valid until the next call on s) and *length; 0 when the record
// names none; -1 with *why when the pointer, the memo file or the text is
// damaged or cannot be read.
int source_memo(BrowseSource* s, const unsigned char* rec, const char** text, long* length, std::string* why);

// True when the files at the name are no longer what was opened: the name
// holds another file (one renamed over it), or the file's size or time
// changed.
bool source_changed_on_disk(const BrowseSource* s);
// Take the files' present state as the one opened (after the browser's own
// save).
void source_restamp(BrowseSource* s);

// What pelmo repair makes of a damaged database, planned from one read of
// both files before anything is written: each change with the record it
// concerns, and how the new table and memo file are made from the old ones.
//
// The new files keep every byte of the old ones that nothing is wrong with,
// at its old place: the records at their numbers, the memo texts at their
// blocks (so a record that check finds nothing wrong with is byte for byte
// what it was, and so is its text).  A change writes over as little as it
// can; whatever the new files cannot hold (a record cut short, bytes after
// the end mark, a header written anew, a record as it was before a change)
// is listed as a kept piece, which the kept file beside the database holds.
// Texts that records get anew (an empty text, a copy of a text another
// record names, the help text) go after the old texts, in record order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "db/layout.h"
#include "db/memo.h"
#include "db/read_only.h"
#include "pelmo/read/check.h"

// What a change mends: the kinds of problem pelmo check reports, and the one
// it does not report.
constexpr int REPAIR_HEADER_DATE = CHECK_KIND_COUNT;  // a header date of day 0
constexpr int REPAIR_KIND_COUNT = CHECK_KIND_COUNT + 1;

// One change.  a, b, c and d as repair_change_text words them:
//   header-version, header-record-length: a the old value;
//   header-length: a the old length, b the offset the records are taken
//     from, or -1: no 0Dh at byte 352 (it is written);
//   header-fields: field the descriptor written anew;
//   table-short: a the old count, b the whole records, c the bytes kept;
//   past-count: a the records adopted, b the old count, c the bytes kept;
//   end-mark: a the byte found, b the bytes kept from there;
//   after-end: a the bytes kept;  flag: a the old flag;
//   help-missing: a the help text's block;  help-name: a the help text's
//     block, b 1 when the old record named a text (kept);
//   memo-blank, memo-not-number, memo-zero: b the new text's block;
//   memo-past-next: a the old block, b the new text's block;
//   memo-inside: a the old block, b the copy's block, c the record whose
//     text holds it, d the copy's length;  memo-shared: a the block, b the
//     copy's block, c the record that keeps it, d the copy's length;
//   memo-unterminated: a the block; b 0 when the text is ended where it
//     stands, c its length then; else b the new text's block, d the length
//     of the copy it is (0: an empty text);
//   memo-header: a the old next block, b the new one, c 1 when the header
//     block held other bytes (kept);
//   sjis-lone-lead: a the byte's position, b the byte;  sjis-bad-second: a
//     the lead byte's position, b the byte after it, c the lead byte.
struct RepairChange {
  int kind;
  int64_t record;  // 0: the table's header or the memo file as a whole
  int field;       // 0..9, -1: none
  int64_t a = 0, b = 0, c = 0, d = 0;
};

// How a record of the new table differs from the old one's bytes.
enum RepairEditOp {
  REPAIR_EDIT_BYTE,            // the byte at offset (in the stored record) becomes value
  REPAIR_EDIT_POINTER,         // SOURCELIST names block value
  REPAIR_EDIT_CAPTION_RECORD,  // the whole record: a new caption record
  REPAIR_EDIT_HELP_RECORD,     // the whole record: the help record, its text at block value
};
struct RepairEdit {
  int64_t record;
  int op;
  int offset;
  int64_t value;
};

// A text the new memo file gets after the old ones.
enum RepairTextKind {
  REPAIR_TEXT_EMPTY,  // no bytes
  REPAIR_TEXT_COPY,   // the old memo file's bytes offset .. offset + length - 1
  REPAIR_TEXT_HELP,   // the standard help text
};
struct RepairText {
  int64_t record;  // the record that names it
  int kind;
  int64_t offset, length;
  int64_t block;
};

// Bytes of the old files that the new ones do not hold, for the kept file.
enum RepairKeptKind {
  REPAIR_KEPT_TABLE_HEADER,  // the table's header as it was
  REPAIR_KEPT_TABLE_GAP,     // bytes between the header and the records
  REPAIR_KEPT_RECORD,        // a record as it was before a change
  REPAIR_KEPT_TABLE_TAIL,    // what follows the last record: a part record, bytes after the end mark
  REPAIR_KEPT_MEMO_HEADER,   // the memo file's header block as it was
  REPAIR_KEPT_TEXT,          // a text no record names any more
};
struct RepairKept {
  int kind;
  int64_t record;          // REPAIR_KEPT_RECORD, REPAIR_KEPT_TEXT: the record
  int64_t offset, length;  // in the old table (memo file for the memo kinds)
  int64_t block;           // REPAIR_KEPT_TEXT: the text's block
};

struct RepairPlan {
  std::vector<RepairChange> changes;  // in record order, the table and memo file first
  // The table.
  bool table_changes = false;                  // the new table differs from the old one
  unsigned char header[LAYOUT_HEADER_LENGTH];  // the new header and descriptors
  int64_t data_start = LAYOUT_HEADER_LENGTH;   // record 1 in the old file
  int64_t count = 0;                           // records of the new table
  int64_t copied = 0;                          // of them, taken from the old file (the first ones)
  std::vector<RepairEdit> edits;               // by record
  int64_t table_size = 0;                      // the new table's size
  // The memo file.
  bool memo_changes = false;  // the new memo file differs from the old one
  unsigned char memo_header[DBT_BLOCK];
  int64_t memo_copy_end = 0;      // old bytes 512 .. memo_copy_end - 1 are kept
  int64_t memo_mark_at = -1;      // an end mark written here for a text that had none (-1: none)
  int64_t memo_spare_at = -1;     // the one 1Ah after the last text, when it is written (-1: none)
  std::vector<RepairText> texts;  // by record, each at its block
  int64_t next_block = 0;
  int64_t memo_size = 0;  // the new memo file's size
  // What the kept file holds.
  std::vector<RepairKept> kept;
  int64_t kept_bytes = 0;  // of all kept pieces
};

// A table's header that names the Pelmora fields and yet differs from the
// Pelmora layout is a damaged Pelmora header, which the repair writes anew:
// at least nine of the ten field descriptors are Pelmora's by name, type,
// length and decimals, and the record length is 194 unless all ten are.
// Anything else that layout_mismatch calls no Pelmora table is a table of
// another kind, which the repair refuses.
bool repair_header_is_pelmora(const DbReadTable& table);

enum RepairPlanResult {
  REPAIR_PLAN_MADE,        // *plan filled (no changes: the database is sound, nothing to write)
  REPAIR_PLAN_UNREADABLE,  // a read of the table or the memo file failed
  REPAIR_PLAN_TOO_LARGE,   // the repaired memo file would need more blocks than it can number
};
// Plan the repair of table and memo (open for reading; the memo file's
// reads move its window).  today is the date for the header (year * 10000 +
// month * 100 + day).
// Pre: layout_mismatch(table) is "" or repair_header_is_pelmora(table).
RepairPlanResult repair_plan(const DbReadTable& table, DbReadMemo* memo, int32_t today, RepairPlan* plan);

// The change in English words, without the record ("blank: gets an empty
// text of its own at block 12").
std::string repair_change_text(const RepairChange& c);
// The kind's name in the JSON output: check's names, and "header-date".
const char* repair_kind_name(int kind);
// What a kept piece is, in words, for its heading in the kept file.
std::string repair_kept_text(const RepairKept& k);

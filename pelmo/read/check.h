// The soundness check of a Pelmora database: every problem found in the
// table, its records and the memo file, with the record and field it
// concerns, and a summary of what the database holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "db/read_only.h"

enum CheckKind {
  CHECK_HEADER_VERSION,        // a: the version byte
  CHECK_HEADER_RECORD_LENGTH,  // a: the record length
  CHECK_HEADER_LENGTH,         // a: the header length, b: what the descriptors need (-1: no 0Dh end)
  CHECK_HEADER_FIELDS,         // field: the descriptor that differs; a: descriptor count when field is -1
  CHECK_TABLE_SHORT,           // record: the first record the file lacks; a: the count, b: the whole records
  CHECK_END_MARK_MISSING,      // the file ends right after the last record
  CHECK_END_MARK,              // a: the byte that stands where the 1Ah belongs
  CHECK_AFTER_END,             // a: the bytes that follow the end mark
  CHECK_FLAG,                  // a: the flag byte
  CHECK_CAPTION_MISSING,
  CHECK_CAPTION_DELETED,
  CHECK_HELP_MISSING,
  CHECK_HELP_DELETED,
  CHECK_HELP_NAME,
  CHECK_MEMO_BLANK,
  CHECK_MEMO_NOT_NUMBER,
  CHECK_MEMO_ZERO,
  CHECK_MEMO_PAST_NEXT,     // a: the block, b: next_block
  CHECK_MEMO_INSIDE,        // a: the block, b: the record whose text holds it
  CHECK_MEMO_SHARED,        // a: the block, b: the first record that names it
  CHECK_MEMO_UNTERMINATED,  // a: the block
  CHECK_MEMO_HEADER,        // a: next_block, b: the memo file's size
  CHECK_SJIS_LONE_LEAD,     // field; a: the byte's position in the field (from 1)
  CHECK_SJIS_BAD_SECOND,    // field; a: the position of the lead byte, b: the second byte
  CHECK_PAST_COUNT,         // record: the first past the count; a: whole records there, b: the count
  CHECK_CONTROL,            // field; a: the position of its first control character (from 1), b: the byte
  CHECK_KIND_COUNT,
};

struct CheckProblem {
  int kind;
  int64_t record;  // 0: the problem belongs to no record
  int field;       // 0..9 in the layout's order, -1: none
  int64_t a, b;
};

struct CheckSummary {
  int64_t records;  // records the header counts
  int64_t checked;  // whole records the file holds of them
  int64_t active;   // flag not '*'
  int64_t deleted;  // flag '*'
  int64_t table_bytes, memo_bytes;
  // Bytes of both files that a compacting copy would free (negative when the
  // copy would be larger).
  int64_t compact_frees;
};

// At most this many problems are kept; any beyond are only counted.
constexpr size_t CHECK_PROBLEM_LIMIT = 100000;

struct CheckReport {
  CheckSummary summary;
  std::vector<CheckProblem> problems;  // by record, then in the order found
  int64_t unlisted;                    // problems found beyond the limit
  // Why the table is no Pelmora table (layout_mismatch), "" when it is one.
  std::string not_pelmora;
};

enum CheckStatus { CHECK_SOUND = 0, CHECK_PROBLEMS = 1, CHECK_UNREADABLE = 2, CHECK_BUSY = 3 };

// Check the table at path and its memo file, both opened for reading only,
// the table under a shared lock (waiting up to wait_seconds for it).
// Returns CHECK_SOUND or CHECK_PROBLEMS with the report filled,
// CHECK_UNREADABLE with *why saying which file could not be read, or
// CHECK_BUSY when another program holds an exclusive lock on the table.
int check_database(const char* path, CheckReport* report, std::string* why, double wait_seconds = 0);
// The same check of a table and memo file the caller has open (for a
// database built under other names, before it gets them): both stay open
// and the caller's.  CHECK_SOUND, CHECK_PROBLEMS, or CHECK_UNREADABLE with
// *why when a read fails.
int check_open_database(const DbReadTable& table, DbReadMemo* memo, CheckReport* report, std::string* why);

// The problems of one record's text fields (image: the 193 bytes after the
// deletion flag), as the check finds them: the first control character of
// each field, then the Shift-JIS problems; into *out (emptied first), each
// with record 0.
void check_text_field_problems(const unsigned char* image, std::vector<CheckProblem>* out);
// The kind's name in the JSON output ("memo-shared", ...).
const char* check_kind_name(int kind);
// One problem in English words, without the record number.
std::string check_problem_text(const CheckProblem& p);

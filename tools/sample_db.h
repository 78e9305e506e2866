// Builder of sample Pelmora databases (table and memo file) for the demo, the
// benchmarks and the tests: the caption record, the help record and any
// number of file records with chosen flags, field contents and memo texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/layout.h"

struct SampleRecord {
  char flag = ' ';                              // deletion flag byte left in the file (' ', '*', 0, ...)
  std::string fields[LAYOUT_SOURCELIST_FIELD];  // FILENAME .. FIELD_E (Shift-JIS), left-aligned, cut or space-filled to
                                                // the field width
  std::string memo;                             // memo text stored in the memo file; SOURCELIST names its block
  bool blank_sourcelist = false;                // leave SOURCELIST as ten spaces and store no memo text
  std::string raw_image;  // when exactly 193 bytes: the record image as is (fields and memo ignored)
};

struct SampleDb {
  std::string captions[LAYOUT_CAPTION_COUNT];  // FIELD_A .. FIELD_E of record 1; empty means the default caption
  bool caption_flag_marked = false;            // leave '*' as the flag of record 1
  bool help_record = true;                     // record 2 is the help record with the help text at memo block 1;
                            // when false there is no help record and the file records follow record 1
  char help_flag = ' ';               // flag of record 2
  std::vector<SampleRecord> records;  // file records, from record 3 on
};

// The longest memo text one store takes (its length is a 16-bit count).
constexpr size_t SAMPLE_MEMO_MAX = 65535;
// From this many file records on, sample_build writes the files directly.
constexpr size_t SAMPLE_DIRECT_MIN = 2000;

// Write dbf_path and its memo file (the same name with its last character
// replaced by T, or t after a lower-case letter).  Existing files are
// replaced.  Returns 0 (DB_OK) or the first failing engine result; a memo
// text longer than SAMPLE_MEMO_MAX gives DB_ERR_FORMAT before anything is
// written.  Small databases go through the table and memo engines, large ones
// (SAMPLE_DIRECT_MIN records and more) are written directly; both give the
// same bytes.
int sample_build(const char* dbf_path, const SampleDb& db);
// The two ways of writing, for the tests that compare them.  The direct
// writer takes the header date from one call of dos_today at the end, as the
// engine's last append does.
int sample_build_engine(const char* dbf_path, const SampleDb& db);
int sample_build_direct(const char* dbf_path, const SampleDb& db);

// The memo texts of generated file records.
enum SampleMemo {
  SAMPLE_MEMO_SHORT,  // one short line each (under 60 bytes, one memo block)
  SAMPLE_MEMO_MIXED,  // mixed sizes: most under 2 KB, some up to 64 KB
  // None: SOURCELIST left blank, which a sound database never has.  Only for
  // tests of that damage, and for tests and benchmarks of the table alone
  // where a memo file of 512 bytes per record would be too large.
  SAMPLE_MEMO_NONE,
};

// A deterministic set of n file records for benchmarks and size tests:
// varied names, sizes, dates and free-field texts (double-byte text among
// them); every mark_every-th record marked with '*' (0: none); memo texts as
// `memo` says.
SampleDb sample_generate(int32_t n, int mark_every, SampleMemo memo, uint32_t seed = 1);
// File record `index` (from 0) of sample_generate(n, mark_every, memo, seed).
void sample_generate_record(int32_t index, int mark_every, SampleMemo memo, uint32_t seed, SampleRecord* out);
// The files of sample_build(dbf_path, sample_generate(n, ...)) without holding
// all records in memory (one record at a time when writing directly).
int sample_build_generated(const char* dbf_path, int32_t n, int mark_every, SampleMemo memo, uint32_t seed);

// The 193-byte record image of a file record whose memo text is at block
// (0: SOURCELIST left blank).  Values are left-aligned: cut, or filled with
// spaces on the right, to the field width.  The layout's own formatting
// right-aligns; for values of exactly the field width both agree.
std::string sample_record_image(const SampleRecord& record, int32_t block);
// The images of the caption record (default captions for empty entries) and of
// the help record with its text at block 1.
std::string sample_caption_image(const SampleDb& db);
std::string sample_help_image();

// Builder of sample Pelmora databases (table and memo file) for the demo, the
// benchmarks and the tests: the caption record, the help record and any
// number of file records with chosen flags, field contents and memo texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SampleRecord {
  char flag = ' ';             // deletion flag byte left in the file (' ', '*', 0, ...)
  std::string fields[9];       // FILENAME .. FIELD_E (Shift-JIS), left-aligned, cut or space-filled to the field width
  std::string memo;            // memo text stored in the memo file; SOURCELIST names its block
  bool blank_sourcelist = false;  // leave SOURCELIST as ten spaces and store no memo text
  std::string raw_image;       // when exactly 193 bytes: the record image as is (fields and memo ignored)
};

struct SampleDb {
  std::string captions[5];     // FIELD_A .. FIELD_E of record 1; empty means the default caption
  bool caption_flag_marked = false;  // leave '*' as the flag of record 1
  bool help_record = true;     // record 2 is the help record with the help text at memo block 1
  char help_flag = ' ';        // flag of record 2
  std::vector<SampleRecord> records;  // file records, from record 3 on
};

// Write dbf_path and its memo file (the same name with its last character
// replaced by T, or t after a lower-case letter).  Existing files are
// replaced.  Returns 0 (DB_OK) or the first failing engine result.
int sample_build(const char* dbf_path, const SampleDb& db);

// A deterministic set of n file records for benchmarks and size tests:
// varied names, sizes, dates and free-field texts (double-byte text among
// them); every mark_every-th record marked with '*' (0: none); memo texts of
// mixed sizes (most under 2 KB, some up to 64 KB) when with_memo is set.
SampleDb sample_generate(int32_t n, int mark_every, bool with_memo, uint32_t seed = 1);

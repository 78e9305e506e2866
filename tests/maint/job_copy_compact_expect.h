// What a compacting copy of a source database must leave, computed from the
// source files' bytes alone.
#pragma once
#include <string>
#include <vector>

struct CopyExpected {
  std::vector<std::string> records;  // each with its flag byte
  std::string memo;                  // the whole target memo file
  std::string work_file;             // PELMO.$WK: the last text copied
  std::vector<int32_t> blocks;       // new SOURCELIST blocks, from record 2 on
};

// Record 1 as it is (flag a space), then every record from 2 whose flag is
// not '*', its text moved to the end of a fresh memo file and SOURCELIST
// renumbered.
CopyExpected expect_copy(const std::string& table_bytes, const std::string& memo_bytes);
// The SOURCELIST field of a record (with its flag byte) as a number.
int32_t sourcelist_of(const std::string& record);

// One damaged database per kind of problem that pelmo check reports, made
// from the small database of the pelmo tests: the check's tests find each
// alone, the repair's mend each.  Each damage names the problem the check
// finds: its kind, record and field, and where given its numbers.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int SOURCELIST = 9;

struct Damage {
  const char* name;
  // Damage the files of the small database (dbf, dbt).
  std::function<void(const std::string& dbf, const std::string& dbt)> apply;
  int kind;
  int64_t record;
  int field;
  int64_t a = -1;  // checked when not -1
  int64_t b = -1;
};

// The damages, in a fixed order (the check's tests name some by place).
extern const std::vector<Damage> DAMAGES;

// The 10-byte SOURCELIST text of a block number.
std::string pointer(int64_t block);
// The next block of a memo file's header.
uint32_t next_block(const std::string& dbt);

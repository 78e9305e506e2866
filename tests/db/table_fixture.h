// Helpers for the table engine tests: tables of a given record size built
// through the engine, distinct record images, and header fields read back
// from the raw file bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/table.h"
#include "host/fault.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

// A field entry as a caller would fill it.
FieldSpec field(const char* name, char type, int length, int decimals = 0);

// The data bytes (no flag) of test record n for a record of data bytes: the
// number in front, then a filler that differs from record to record.
std::string record_image(int32_t n, int data);

// Create a table at path with data bytes per record (C fields), append one
// record per flag byte of flags (record_image(n)) and then give record n the
// flag flags[n - 1] on disk.  Returns the engine's result of the first step
// that failed, else DB_OK.
int make_table(const std::string& path, int data, const std::string& flags);

// Overwrite bytes of a file in place.
void patch_file(const std::string& path, long offset, const std::string& bytes);

// Today's date as the three header bytes.
std::string today_bytes();

// The file that packing the file `before` must leave: the header with the
// count of the records whose flag is a space and today's date, those records
// in order with a space flag, one 1Ah.
std::string packed_file(const std::string& before);

// Read every record of the table at path through the engine (the data bytes
// of records 1 to the count).  Stops with what it has at the first failure,
// and then sets *result to it.
std::vector<std::string> read_all(const std::string& path, int* result);

// A test over one table in a temporary directory: the fault seam is reset
// around it and the handle closed at the end.
template <int Data>
struct OpenTableTest : ::testing::Test {
  TempDir dir;
  std::string path = dir.file("t.dbf");
  DbTable t{};
  void SetUp() override { fault_reset(); }
  void TearDown() override {
    fault_reset();
    db_close(&t);
  }
  // Make the table (make_table with Data bytes per record) and open it.
  void open_with(const std::string& flags) {
    ASSERT_EQ(make_table(path, Data, flags), DB_OK);
    ASSERT_EQ(db_open(path.c_str(), &t), DB_OK);
  }
};

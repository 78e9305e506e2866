#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/memo.h"
#include "db/table.h"
#include "db/table_fixture.h"
#include "host/fault.h"
#include "host/file.h"

namespace {

struct CreateCase {
  const char* what;
  std::vector<FieldSpec> fields;
  int count;  // -1: the size of fields
  int expected;
};

std::vector<FieldSpec> many(int n) {
  std::vector<FieldSpec> v;
  for (int i = 0; i < n; ++i) v.push_back(field("F", 'C', 1));
  return v;
}

// Fields of C type whose lengths add up to sum, then the extra entry if any.
std::vector<FieldSpec> summing(int sum, const FieldSpec* extra = nullptr) {
  std::vector<FieldSpec> v;
  for (; sum > 0; sum -= 250) v.push_back(field("F", 'C', sum > 250 ? 250 : sum));
  if (extra) v.push_back(*extra);
  return v;
}

TEST(TableCreate, FieldListChecks) {
  const FieldSpec memo = field("M", 'M', 1);
  FieldSpec eleven = field("X", 'C', 10);
  std::memcpy(eleven.name, "ABCDEFGHIJK", 11);  // no NUL within the 11 bytes
  const CreateCase cases[] = {
      {"name of 0 characters", {field("", 'C', 10)}, -1, DB_ERR_FORMAT},
      {"name of 11 characters", {eleven}, -1, DB_ERR_FORMAT},
      {"name of 10 characters", {field("ABCDEFGHIJ", 'C', 10)}, -1, DB_OK},
      {"C of length 0", {field("A", 'C', 0)}, -1, DB_ERR_FORMAT},
      {"C of length 255", {field("A", 'C', 255)}, -1, DB_ERR_FORMAT},
      {"c of length 254", {field("A", 'c', 254)}, -1, DB_OK},
      {"N of length 20", {field("A", 'N', 20)}, -1, DB_ERR_FORMAT},
      {"N of length 19", {field("A", 'n', 19)}, -1, DB_OK},
      {"N with 16 decimals", {field("A", 'N', 19, 16)}, -1, DB_ERR_FORMAT},
      {"N 5 with 4 decimals", {field("A", 'N', 5, 4)}, -1, DB_ERR_FORMAT},
      {"N 5 with 3 decimals", {field("A", 'N', 5, 3)}, -1, DB_OK},
      {"N 1 with 1 decimal", {field("A", 'N', 1, 1)}, -1, DB_ERR_FORMAT},
      {"N 2 with 1 decimal", {field("A", 'N', 2, 1)}, -1, DB_ERR_FORMAT},
      {"N of length 0", {field("A", 'N', 0)}, -1, DB_ERR_FORMAT},
      {"unknown type X", {field("A", 'X', 5)}, -1, DB_ERR_FORMAT},
      {"bad entry after a good one", {field("A", 'C', 5), field("B", 'Q', 5)}, -1, DB_ERR_FORMAT},
      {"0 fields", {field("A", 'C', 5)}, 0, DB_ERR_FORMAT},
      {"128 fields", many(128), -1, DB_OK},
      {"129 fields", many(129), -1, DB_ERR_FORMAT},
      {"lengths summing to 4000", summing(4000), -1, DB_OK},
      {"lengths summing to 4001", summing(4001), -1, DB_ERR_FORMAT},
      {"memo counted as 10, total 4000", summing(3990, &memo), -1, DB_OK},
      {"memo counted as 10, total 4001", summing(3991, &memo), -1, DB_ERR_FORMAT},
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir.file("t.dbf");
    std::vector<FieldSpec> fields = c.fields;
    int count = c.count < 0 ? static_cast<int>(fields.size()) : c.count;
    EXPECT_EQ(db_create(path.c_str(), count, fields.data()), c.expected);
    EXPECT_EQ(host_path_exists(path.c_str()), c.expected == DB_OK ? 1 : 0);
  }
}

// The ten fields of the Pelmora table, spelled out here.
std::vector<FieldSpec> pelmora_fields() {
  return {field("FILENAME", 'C', 12), field("FILESIZE", 'C', 5),  field("FILEDATE", 'C', 8), field("FILETIME", 'C', 8),
          field("FIELD_A", 'C', 30),  field("FIELD_B", 'C', 30),  field("FIELD_C", 'C', 30), field("FIELD_D", 'C', 30),
          field("FIELD_E", 'C', 30),  field("SOURCELIST", 'M', 0)};
}

TEST(TableCreate, TenFieldTableLayout) {
  TempDir dir;
  std::string path = dir.file("p.dbf");
  std::vector<FieldSpec> fields = pelmora_fields();
  ASSERT_EQ(db_create(path.c_str(), 10, fields.data()), DB_OK);
  std::string b = read_file_bytes(path);
  ASSERT_EQ(b.size(), 354u);
  EXPECT_EQ(static_cast<unsigned char>(b[0]), 131);
  EXPECT_EQ(b.substr(1, 3), today_bytes());
  EXPECT_EQ(file_count(b), 0u);
  EXPECT_EQ(file_header_length(b), 353);
  EXPECT_EQ(file_record_length(b), 194);
  EXPECT_EQ(b.substr(12, 20), std::string(20, '\0'));
  EXPECT_EQ(b.substr(352), "\x0D\x1A");
  // The last descriptor: name NUL-padded, type, imposed memo length.
  std::string d = b.substr(32 + 9 * 32, 32);
  EXPECT_EQ(d.substr(0, 11), std::string("SOURCELIST\0", 11));
  EXPECT_EQ(d[11], 'M');
  EXPECT_EQ(d.substr(12, 4), std::string(4, '\0'));
  EXPECT_EQ(d[16], 10);
  EXPECT_EQ(d[17], 0);
  EXPECT_EQ(d.substr(18), std::string(14, '\0'));
  EXPECT_EQ(b.substr(32, 11), std::string("FILENAME\0\0\0", 11));
  EXPECT_EQ(fields[9].length, 0) << "the caller's list is only read";
}

TEST(TableCreate, ImposedLengthsAreStoredAndTheListIsOnlyRead) {
  TempDir dir;
  std::string path = dir.file("d.dbf");
  FieldSpec fields[] = {field("D", 'D', 3, 2), field("L", 'l', 7, 3), field("C", 'C', 9, 4), field("N", 'N', 9, 4)};
  ASSERT_EQ(db_create(path.c_str(), 4, fields), DB_OK);
  const int want[4][2] = {{8, 0}, {1, 0}, {9, 0}, {9, 4}};
  const int supplied[4][2] = {{3, 2}, {7, 3}, {9, 4}, {9, 4}};
  std::string b = read_file_bytes(path);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(fields[i].name);
    EXPECT_EQ(fields[i].length, supplied[i][0]);
    EXPECT_EQ(fields[i].decimals, supplied[i][1]);
    EXPECT_EQ(b[32 + i * 32 + 16], want[i][0]);
    EXPECT_EQ(b[32 + i * 32 + 17], want[i][1]);
  }
  EXPECT_EQ(b[32 + 32 + 11], 'l');  // the letter as supplied
  EXPECT_EQ(static_cast<unsigned char>(b[0]), 3);
  EXPECT_EQ(file_record_length(b), 8 + 1 + 9 + 9 + 1);
}

TEST(TableCreate, ExistingFileIsEmptiedAndUnwritableDirectoryGivesOpen) {
  TempDir dir;
  std::string path = dir.file("t.dbf");
  write_file_bytes(path, std::string(1000, 'x'));
  FieldSpec f = field("A", 'C', 4);
  ASSERT_EQ(db_create(path.c_str(), 1, &f), DB_OK);
  EXPECT_EQ(read_file_bytes(path).size(), 66u);
  EXPECT_EQ(db_create(dir.file("missing/t.dbf").c_str(), 1, &f), DB_ERR_OPEN);
}

TEST(TableCreate, ShortWriteGivesIoAndLeavesWhatWasWritten) {
  TempDir dir;
  std::string path = dir.file("t.dbf");
  FieldSpec f[2] = {field("A", 'C', 4), field("B", 'C', 4)};
  fault_reset();
  fault_arm(FAULT_WRITE, 3, FAULT_SHORT);  // the second descriptor
  EXPECT_EQ(db_create(path.c_str(), 2, f), DB_ERR_IO);
  fault_reset();
  EXPECT_EQ(read_file_bytes(path).size(), 32u + 32u + 16u);
  fault_arm(FAULT_CLOSE, 1);
  EXPECT_EQ(db_create(path.c_str(), 2, f), DB_ERR_IO);
  fault_reset();
  EXPECT_EQ(read_file_bytes(path).size(), 32u + 64u + 2u);
}

}  // namespace

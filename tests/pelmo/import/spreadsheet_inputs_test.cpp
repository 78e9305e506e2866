// What people hand pelmo import: the deletion mark in the spellings that
// pandas, spreadsheets and SQL give it.
#include <gtest/gtest.h>

#include <string>

#include "pelmo/pelmo_fixture.h"
#include "support/file_bytes.h"

namespace {

class SpreadsheetInputsTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF");
  void SetUp() override { ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0); }
  int pelmo(const std::string& args, std::string* out, std::string* err) {
    return run_program(dir.path, "pelmo " + args, out, err);
  }
};

TEST_F(SpreadsheetInputsTest, TheDeletionMarkInEverySpellingOfTrueAndFalse) {
  const struct {
    const char* file;
    std::string rows;
  } inputs[] = {
      {"marks.csv", "deleted,FILENAME\n*,M1\nTrue,M2\nTRUE,M3\n1,M4\n,A1\nFalse,A2\nfalse,A3\n0,A4\n"},
      {"marks.jsonl", "{\"deleted\":true,\"FILENAME\":\"M1\"}\n{\"deleted\":\"True\",\"FILENAME\":\"M2\"}\n"
                      "{\"deleted\":\"*\",\"FILENAME\":\"M3\"}\n{\"deleted\":1,\"FILENAME\":\"M4\"}\n"
                      "{\"deleted\":false,\"FILENAME\":\"A1\"}\n{\"deleted\":null,\"FILENAME\":\"A2\"}\n"
                      "{\"deleted\":\"FALSE\",\"FILENAME\":\"A3\"}\n{\"deleted\":0,\"FILENAME\":\"A4\"}\n"},
  };
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.file);
    ASSERT_EQ(sample_build(dbf.c_str(), SampleDb{}), 0);
    write_file_bytes(dir.file(in.file), in.rows);
    std::string out, err;
    ASSERT_EQ(pelmo(std::string("import T.DBF ") + in.file, &out, &err), 0) << err;
    const std::string table = read_file_bytes(dbf);
    for (int n = 3; n <= 10; ++n) EXPECT_EQ(table[static_cast<size_t>(flag_at(n))], n <= 6 ? '*' : ' ') << "record " << n;
  }
  write_file_bytes(dir.file("bad.csv"), "deleted,FILENAME\nyes,X\n2,Y\n");
  std::string out, err;
  EXPECT_EQ(pelmo("import T.DBF bad.csv", &out, &err), 1);
  EXPECT_NE(err.find("row 1, deleted: expected * (deleted) or nothing, true or false (any case), or 1 or 0, found \"yes\""),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("row 2, deleted: expected"), std::string::npos) << err;
}

}  // namespace

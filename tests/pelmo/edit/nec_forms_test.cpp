// New text takes CP932's forms (the IBM extensions from FAh up), and with
// --nec-forms the forms a PC-9801 reads, in every command that writes new
// text: set, add (its file names, --set values and memo text), memo --set
// and --edit, and import in each of its modes.  A value that an update or a
// replace gives back unchanged keeps its stored bytes in either form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pelmo/record_edit_fixture.h"
#include "support/file_bytes.h"
#include "support/show_bytes.h"

namespace {

// 髙, ⅰ and 纊 as UTF-8, and their codes in each form.
const std::string TEXT = u8s(u8"髙ⅰ纊");
const std::string CP932 = "\xFB\xFC\xFA\x40\xFA\x5C";
const std::string NEC = "\xEE\xE0\xEE\xEF\xED\x40";

class NecFormsTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF"), dbt = dir.file("T.DBT");
  void SetUp() override { ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0); }
  int run(const std::string& args, std::string* err = nullptr) {
    std::string o, e;
    return run_program(dir.path, "pelmo " + args, &o, err ? err : &e);
  }
  // The first n bytes of field f of record n, of the table at name.
  std::string field(int64_t record, int f, size_t n, const std::string& name = "T.DBF") {
    return read_file_bytes(dir.file(name)).substr(static_cast<size_t>(field_at(record, f)), n);
  }
  // The stored memo text of a record, up to its end mark.
  std::string memo(int64_t record, const std::string& name = "T.DBF") {
    const std::string table = read_file_bytes(dir.file(name));
    const std::string memo_bytes = read_file_bytes(dir.file(name.substr(0, name.size() - 1) + "T"));
    const size_t at = static_cast<size_t>(block_of(table, record)) * 512;
    return memo_bytes.substr(at, memo_bytes.find('\x1A', at) - at);
  }
};

TEST_F(NecFormsTest, EveryCommandThatWritesNewTextTakesTheChosenForms) {
  write_file_bytes(dir.file("text.txt"), TEXT);
  write_file_bytes(dir.file(TEXT + ".T"), "");
  write_file_bytes(dir.file("rows.csv"), "FILENAME,FIELD_A,memo\n" + TEXT + ".T," + TEXT + "," + TEXT + "\n");
  write_file_bytes(dir.file("new.csv"), TEXT + ",memo\n" + TEXT + "," + TEXT + "\n");
  for (const bool nec : {false, true}) {
    SCOPED_TRACE(nec ? "NEC" : "CP932");
    const std::string option = nec ? " --nec-forms" : "";
    const std::string& want = nec ? NEC : CP932;
    std::string err;
    ASSERT_EQ(run("set T.DBF 3 FIELD_A=" + TEXT + option, &err), 0) << err;
    EXPECT_EQ(show(field(3, 4, 6)), show(want));
    ASSERT_EQ(run("memo T.DBF 4 --set text.txt" + option, &err), 0) << err;
    EXPECT_EQ(show(memo(4)), show(want));
    ASSERT_EQ(run("add T.DBF '" + TEXT + ".T' --set FIELD_B=" + TEXT + " --memo-from text.txt" + option, &err), 0)
        << err;
    const int64_t added = static_cast<int64_t>(le32_at(read_file_bytes(dbf), 4));
    EXPECT_EQ(show(field(added, 0, 8)), show(want + ".T"));
    EXPECT_EQ(show(field(added, 5, 6)), show(want));
    EXPECT_EQ(show(memo(added)), show(want));
    ASSERT_EQ(run("import T.DBF rows.csv" + option, &err), 0) << err;
    const int64_t appended = added + 1;
    EXPECT_EQ(show(field(appended, 0, 8) + field(appended, 4, 6) + memo(appended)), show(want + ".T" + want + want));
    const std::string name = nec ? "N.DBF" : "C.DBF";
    ASSERT_EQ(run("import " + name + " new.csv --new" + option, &err), 0) << err;
    EXPECT_EQ(show(field(1, 4, 6, name) + field(3, 4, 6, name) + memo(3, name)), show(want + want + want));
    ASSERT_EQ(run("import " + name + " rows.csv --replace --drop-missing" + option, &err), 0) << err;
    EXPECT_EQ(show(field(3, 0, 8, name) + memo(3, name)), show(want + ".T" + want));
    EXPECT_EQ(run("check T.DBF") + run("check " + name), 0);
  }
}

TEST_F(NecFormsTest, AnUpdateWritesTheChangedValuesInTheFormsAndKeepsTheOthers) {
  std::string err;
  ASSERT_EQ(run("set T.DBF 3 FIELD_A=" + TEXT), 0);
  ASSERT_EQ(run("set T.DBF 4 FIELD_A=" + TEXT + " --nec-forms"), 0);
  // Record 5 gets the text in FIELD_B; records 3 and 4 give theirs back.
  write_file_bytes(dir.file("edit.py"),
                   "import csv\n"
                   "rows = list(csv.reader(open('export.csv', encoding='utf-8', newline='')))\n"
                   "for r in rows[1:]:\n"
                   "    if r[0] == '5': r[8] = '" +
                       TEXT +
                       "'\n"
                       "csv.writer(open('edited.csv', 'w', encoding='utf-8', newline='')).writerows(rows)\n");
  for (const bool nec : {false, true}) {
    SCOPED_TRACE(nec ? "NEC" : "CP932");
    ASSERT_EQ(run("set T.DBF 5 FIELD_B="), 0);
    ASSERT_EQ(run("export T.DBF --format csv --force -o export.csv", &err), 0) << err;
    ASSERT_EQ(std::system(("cd '" + dir.path + "' && /usr/bin/python3 edit.py").c_str()), 0);
    ASSERT_EQ(run("import T.DBF edited.csv --update" + std::string(nec ? " --nec-forms" : ""), &err), 0) << err;
    EXPECT_EQ(show(field(5, 5, 6)), show(nec ? NEC : CP932));
    EXPECT_EQ(show(field(3, 4, 6)), show(CP932));
    EXPECT_EQ(show(field(4, 4, 6)), show(NEC));
  }
  EXPECT_EQ(run("memo T.DBF 3 --nec-forms", &err), 2);
  EXPECT_NE(err.find("--nec-forms goes with --set or --edit"), std::string::npos) << err;
}

}  // namespace

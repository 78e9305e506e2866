// FILESIZE, FILEDATE and FILETIME are text the import stores as given, but
// a value it changes or brings that is not in the form pelmo add writes (a
// spreadsheet's 1,234, 93/01/02 or 9:05) is named with its row and record
// on standard error; --strict refuses it and writes nothing.  A stored value
// out of the form that the input gives back unchanged is not named.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "db/layout.h"
#include "pelmo/pelmo_fixture.h"
#include "pelmo/record_edit_fixture.h"
#include "support/file_bytes.h"

namespace {

// Record 6 holds sizes, dates and times out of the form already.
SampleDb status_db() {
  SampleDb db;
  add_record(db, {"A.TXT", "  120", "26-12-20", "11:30:00"}, "a");
  add_record(db, {"B.TXT", "    7", "93-01-01", "00:00:00"}, "b");
  add_record(db, {"C.TXT", "1234K", "95-03-04", "13:00:00"}, "c");
  add_record(db, {"D.TXT", "00042", "1994/2/3", "12.00"}, "d");
  return db;
}

// Edits of the export's CSV: FILEDATE of record 3, FILETIME of record 4,
// FILESIZE of record 5 out of the form, FILESIZE of record 6 into it;
// record 6's FILEDATE and FILETIME stay as they were.
const char EDIT[] =
    "import csv\n"
    "rows = list(csv.reader(open('export.csv', encoding='utf-8', newline='')))\n"
    "h = rows[0]\n"
    "edits = {'3': ('FILEDATE', '93/01/02'), '4': ('FILETIME', '9:05'), '5': ('FILESIZE', '1,234'),\n"
    "         '6': ('FILESIZE', '42')}\n"
    "for r in rows[1:]:\n"
    "    if r[0] in edits: r[h.index(edits[r[0]][0])] = edits[r[0]][1]\n"
    "csv.writer(open('edited.csv', 'w', encoding='utf-8', newline='')).writerows(rows)\n";

const char NOTES[] =
    "warning: row 1 (record 3), FILEDATE: \"93/01/02\" is not in the form pelmo add writes (YY-MM-DD)\n"
    "warning: row 2 (record 4), FILETIME: \"9:05\" is not in the form pelmo add writes (HH:MM:SS)\n"
    "warning: row 3 (record 5), FILESIZE: \"1,234\" is not in the form pelmo add writes (digits, or digits and K, "
    "M, G or T)\n";

class StatusFormTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF"), dbt = dir.file("T.DBT");

  void SetUp() override {
    ASSERT_EQ(sample_build(dbf.c_str(), status_db()), 0);
    age_header(dbf);
  }
  int pelmo(const std::string& args, std::string* out, std::string* err) {
    return run_program(dir.path, "pelmo " + args, out, err);
  }
  void edit_export() {
    std::string out, err;
    ASSERT_EQ(pelmo("export T.DBF --format csv -o export.csv", &out, &err), 0) << err;
    write_file_bytes(dir.file("edit.py"), EDIT);
    const int status = std::system(("cd '" + dir.path + "' && /usr/bin/python3 edit.py").c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string field(int64_t n, int f) {
    const auto [from, to] = field_range(n, f);
    return read_file_bytes(dbf).substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  }
};

TEST_F(StatusFormTest, AnUpdateNamesEachChangedValueOutOfTheFormAndStoresIt) {
  edit_export();
  std::string out, err;
  ASSERT_EQ(pelmo("import T.DBF edited.csv --update --dry-run", &out, &err), 0) << err;
  EXPECT_EQ(err, std::string(NOTES) +
                     "pelmo import: T.DBF: warning: 3 values of FILESIZE, FILEDATE or FILETIME are not in the form "
                     "pelmo add writes; they would be stored as given (--strict refuses them)\n");
  ASSERT_EQ(pelmo("import T.DBF edited.csv --update", &out, &err), 0) << err;
  EXPECT_EQ(err, std::string(NOTES) +
                     "pelmo import: T.DBF: warning: 3 values of FILESIZE, FILEDATE or FILETIME are not in the form "
                     "pelmo add writes; they are stored as given (--strict refuses them)\n");
  EXPECT_EQ(field(3, 2), "93/01/02");
  EXPECT_EQ(field(4, 3), "9:05    ");
  EXPECT_EQ(field(5, 1), "1,234");
  EXPECT_EQ(field(6, 1), "   42") << "a size shorter than the field stands right-aligned";
  EXPECT_EQ(field(6, 2), "1994/2/3");
}

TEST_F(StatusFormTest, StrictRefusesThemAndWritesNothing) {
  edit_export();
  const FileState table = file_state(dbf), memo = file_state(dbt);
  std::string out, err;
  EXPECT_EQ(pelmo("import T.DBF edited.csv --update --strict", &out, &err), 1);
  std::string problems = NOTES;
  for (size_t at; (at = problems.find("warning: ")) != std::string::npos;) problems.erase(at, 9);
  EXPECT_EQ(err, problems + "pelmo import: T.DBF: nothing updated: 3 problems in edited.csv\n");
  EXPECT_EQ(out, "");
  // Replaced from the same rows: the same three, each with its new record.
  EXPECT_EQ(pelmo("import T.DBF edited.csv --replace --strict", &out, &err), 1);
  EXPECT_EQ(err, problems + "pelmo import: T.DBF: nothing imported: 3 problems in edited.csv\n");
  EXPECT_TRUE(same_state(file_state(dbf), table));
  EXPECT_TRUE(same_state(file_state(dbt), memo));
  ASSERT_EQ(pelmo("import T.DBF export.csv --update --strict", &out, &err), 0) << err;
  EXPECT_EQ(err, "") << "the stored values out of the form come back unchanged";
}

TEST_F(StatusFormTest, NewRecordsAreNamedWithTheRecordTheyBecome) {
  write_file_bytes(dir.file("new.csv"),
                   "FILENAME,FILESIZE,FILEDATE,FILETIME\n"
                   "N1.TXT,  120,93-01-02,09:05:00\n"
                   "N2.TXT,1.2K,,\n"
                   "N3.TXT,,1993-1-2,\n");
  std::string out, err;
  ASSERT_EQ(pelmo("import T.DBF new.csv", &out, &err), 0) << err;
  EXPECT_EQ(err,
            "warning: row 2 (record 8), FILESIZE: \"1.2K\" is not in the form pelmo add writes (digits, or digits "
            "and K, M, G or T)\n"
            "warning: row 3 (record 9), FILEDATE: \"1993-1-2\" is not in the form pelmo add writes (YY-MM-DD)\n"
            "pelmo import: T.DBF: warning: 2 values of FILESIZE, FILEDATE or FILETIME are not in the form pelmo "
            "add writes; they are stored as given (--strict refuses them)\n");
  EXPECT_EQ(field(8, 1), " 1.2K");
  // A row that --update --add-new appends is named with its new record,
  // and a replace row without a record number with its place.
  write_file_bytes(dir.file("more.csv"), "record,stamp,FILENAME,FILEDATE\n,,N4.TXT,2/1/93\n");
  ASSERT_EQ(pelmo("import T.DBF more.csv --update --add-new", &out, &err), 0) << err;
  EXPECT_EQ(err.substr(0, err.find('\n')),
            "warning: row 1 (record 10), FILEDATE: \"2/1/93\" is not in the form pelmo add writes (YY-MM-DD)");
  write_file_bytes(dir.file("one.csv"), "FILENAME,FILETIME,memo\nONE.TXT,25:00:00,x\n");
  ASSERT_EQ(pelmo("import T.DBF one.csv --replace --drop-missing --strict", &out, &err), 1);
  EXPECT_EQ(err.substr(0, err.find('\n')),
            "row 1 (record 3), FILETIME: \"25:00:00\" is not in the form pelmo add writes (HH:MM:SS)");
  EXPECT_EQ(pelmo("check T.DBF", &out, &err), 0) << out;
}

// A size shorter than its field stands right-aligned wherever an import
// brings a value (a new record, a replace or update value that is not the
// stored one), as pelmo add, a number of JSON Lines and the other writers
// place one; a size that fills the field with spaces of its own is stored
// as given.
TEST_F(StatusFormTest, ASizeShorterThanItsFieldStandsRightAligned) {
  struct Case {
    std::string value, stored;
  } cases[] = {
      {"534", "  534"},   {" 53", "   53"},   {"  534", "  534"}, {"534  ", "534  "},
      {"12345", "12345"}, {"1.2K", " 1.2K"}, {"7 ", "    7"},   {"", "     "},
  };
  write_file_bytes(dir.file("size.py"),
                   "import csv, sys\n"
                   "rows = list(csv.reader(open('export.csv', encoding='utf-8', newline='')))\n"
                   "rows[1][rows[0].index('FILESIZE')] = sys.argv[1]\n"
                   "csv.writer(open('edited.csv', 'w', encoding='utf-8', newline='')).writerows(rows)\n");
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.value + "\"");
    ASSERT_EQ(sample_build(dbf.c_str(), status_db()), 0);
    std::string out, err;
    // New records from CSV (record 7), from JSON Lines (8), and an
    // exported row appended with --add-new (9).
    write_file_bytes(dir.file("new.csv"), "FILENAME,FILESIZE\nN.TXT,\"" + c.value + "\"\n");
    write_file_bytes(dir.file("new.jsonl"), "{\"FILENAME\":\"N.TXT\",\"FILESIZE\":\"" + c.value + "\"}\n");
    write_file_bytes(dir.file("add.csv"), "record,stamp,FILENAME,FILESIZE\n3,abcdefgh,N.TXT,\"" + c.value + "\"\n");
    ASSERT_EQ(pelmo("import T.DBF new.csv", &out, &err), 0) << err;
    ASSERT_EQ(pelmo("import T.DBF new.jsonl", &out, &err), 0) << err;
    ASSERT_EQ(pelmo("import T.DBF add.csv --add-new", &out, &err), 0) << err;
    EXPECT_EQ(field(7, 1), c.stored) << "csv";
    EXPECT_EQ(field(8, 1), c.stored) << "jsonl";
    EXPECT_EQ(field(9, 1), c.stored) << "--add-new";
    // Record 3's "  120" changed in an export, replaced and updated.
    ASSERT_EQ(sample_build(dbf.c_str(), status_db()), 0);
    ASSERT_EQ(pelmo("export T.DBF --format csv -o export.csv --force", &out, &err), 0) << err;
    const int status = std::system(("cd '" + dir.path + "' && /usr/bin/python3 size.py '" + c.value + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(pelmo("import T.DBF edited.csv --update", &out, &err), 0) << err;
    EXPECT_EQ(field(3, 1), c.stored) << "--update";
    ASSERT_EQ(sample_build(dbf.c_str(), status_db()), 0);
    ASSERT_EQ(pelmo("import T.DBF edited.csv --replace", &out, &err), 0) << err;
    EXPECT_EQ(field(3, 1), c.stored) << "--replace";
  }
}

}  // namespace

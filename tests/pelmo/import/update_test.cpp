// pelmo import --update: an export edited by the tools people use (Python's
// csv module, pandas, jq, sqlite3) changes exactly the values that were
// edited, and every other byte of both files stays; a row whose record moved
// or changed since the export is refused and nothing is written; values that
// convert to the stored text keep the stored bytes; the dry run shows each
// change as a line a person reads.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "db/layout.h"
#include "pelmo/pelmo_fixture.h"
#include "pelmo/record_edit_fixture.h"
#include "support/file_bytes.h"
#include "support/show_bytes.h"

namespace {

// Record 3 holds 髙 as EEE0h (the NEC-selected form, which converts to
// FBFCh), record 4 № as 8782h (NEC) and as FA59h (IBM, which converts to
// 8782h) and a memo byte pair without a Unicode form (8540h); record 3's
// memo has a lone CR and record 6's a lone LF; record 5 is marked.
SampleDb two_form_db() {
  SampleDb db;
  add_record(db, {"A.TXT", "  120", "26-12-20", "11:30:00", "\xEE\xE0", "b3", "", "", ""}, "line1\rlone CR\r\nend");
  add_record(db, {"B.TXT", "7", "93-01-01", "00:00:00", "\x87\x82", "\xFA\x59", "", "", ""}, "gap \x85\x40 here");
  add_record(db, {"C.TXT", "", "", "", "gone", "", "", "", ""}, "marked", '*');
  add_record(db, {"D.TXT", "00042", "94-02-03", "12:00:00", "", "", "", "", ""}, "one\ntwo");
  add_record(db, {"E.TXT", "1234K", "95-03-04", "13:00:00", "e", "", "", "", ""}, "plain\r\n");
  return db;
}

class UpdateTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF"), dbt = dir.file("T.DBT");

  void SetUp() override {
    ASSERT_EQ(sample_build(dbf.c_str(), two_form_db()), 0);
    age_header(dbf);
  }
  int pelmo(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    std::string o, e;
    return run_program(dir.path, "pelmo " + args, out ? out : &o, err ? err : &e);
  }
  // A shell command in the test's directory; its exit status.
  int sh(const std::string& command) {
    const int status = std::system(("cd '" + dir.path + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// The three edits: （Ｂ） of record 3, FILENAME of record 4, （Ｃ） of record 7,
// each made by one tool on its own form of the export.
struct Tool {
  const char* name;
  const char* format;
  std::string edit;  // a shell command from export.EXT to edited.EXT
};

const char PY_CSV[] =
    "import csv\n"
    "rows = list(csv.reader(open('export.csv', encoding='utf-8', newline='')))\n"
    "h = rows[0]\n"
    "for r in rows[1:]:\n"
    "    if r[0] == '3': r[h.index('\xEF\xBC\x88\xEF\xBC\xA2\xEF\xBC\x89')] = "
    "'\xE6\x96\xB0\xE3\x81\x97\xE3\x81\x84\xE5\x80\xA4'\n"
    "    if r[0] == '4': r[h.index('FILENAME')] = 'B2.TXT'\n"
    "    if r[0] == '7': r[h.index('\xEF\xBC\x88\xEF\xBC\xA3\xEF\xBC\x89')] = 'C7'\n"
    "csv.writer(open('edited.csv', 'w', encoding='utf-8', newline='')).writerows(rows)\n";

const char PY_PANDAS[] =
    "import pandas as pd\n"
    "d = pd.read_csv('export.csv', dtype=str, keep_default_na=False)\n"
    "d.loc[d.record == '3', '\xEF\xBC\x88\xEF\xBC\xA2\xEF\xBC\x89'] = "
    "'\xE6\x96\xB0\xE3\x81\x97\xE3\x81\x84\xE5\x80\xA4'\n"
    "d.loc[d.record == '4', 'FILENAME'] = 'B2.TXT'\n"
    "d.loc[d.record == '7', '\xEF\xBC\x88\xEF\xBC\xA3\xEF\xBC\x89'] = 'C7'\n"
    "d.to_csv('edited.csv', index=False)\n";

const char JQ_EDIT[] =
    "jq -c 'if .record == 3 then .\"\xEF\xBC\x88\xEF\xBC\xA2\xEF\xBC\x89\" = "
    "\"\xE6\x96\xB0\xE3\x81\x97\xE3\x81\x84\xE5\x80\xA4\" "
    "elif .record == 4 then .FILENAME = \"B2.TXT\" "
    "elif .record == 7 then .\"\xEF\xBC\x88\xEF\xBC\xA3\xEF\xBC\x89\" = \"C7\" else . end' export.jsonl > edited.jsonl";

const char SQL_EDIT[] =
    "cp export.sqlite edited.sqlite && sqlite3 edited.sqlite \""
    "UPDATE records SET \\\"\xEF\xBC\x88\xEF\xBC\xA2\xEF\xBC\x89\\\" = "
    "'\xE6\x96\xB0\xE3\x81\x97\xE3\x81\x84\xE5\x80\xA4' WHERE record = 3; "
    "UPDATE records SET FILENAME = 'B2.TXT' WHERE record = 4; "
    "UPDATE records SET \\\"\xEF\xBC\x88\xEF\xBC\xA3\xEF\xBC\x89\\\" = 'C7' WHERE record = 7;\"";

TEST_F(UpdateTest, ThreeCellsEditedByEachToolChangeExactlyThoseThreeValues) {
  const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
  write_file_bytes(dir.file("csv_edit.py"), PY_CSV);
  write_file_bytes(dir.file("pandas_edit.py"), PY_PANDAS);
  const Tool tools[] = {
      {"python csv", "csv", "/usr/bin/python3 csv_edit.py"},
      {"pandas", "csv", "/usr/bin/python3 pandas_edit.py"},
      {"jq", "jsonl", JQ_EDIT},
      {"sqlite3", "sqlite", SQL_EDIT},
  };
  for (const Tool& t : tools) {
    SCOPED_TRACE(t.name);
    write_file_bytes(dbf, table);
    write_file_bytes(dbt, memo);
    std::string out, err;
    const std::string ext = t.format;
    ASSERT_EQ(pelmo("export T.DBF --deleted --force --format " + ext + " -o export." + ext, &out, &err), 0) << err;
    ASSERT_EQ(sh(t.edit), 0) << t.edit;
    ASSERT_EQ(pelmo("import T.DBF edited." + ext + " --update", &out, &err), 0) << err;
    EXPECT_EQ(out, "T.DBF: changed 3 values in 3 records (0 memo texts); 2 rows name records that stay as they are\n");
    const std::string now = read_file_bytes(dbf);
    EXPECT_TRUE(differ_only_in(table, now, {{1, 4}, field_range(3, 5), field_range(4, 0), field_range(7, 6)}));
    EXPECT_EQ(now.substr(1, 3), today_bytes());
    EXPECT_EQ(now.substr(static_cast<size_t>(field_range(3, 5).first), 12),
              "\x90\x56\x82\xB5\x82\xA2\x92\x6C    ");  // 新しい値, padded
    EXPECT_EQ(now.substr(static_cast<size_t>(field_range(4, 0).first), 12), "B2.TXT      ");
    EXPECT_EQ(read_file_bytes(dbt), memo) << "no memo text changed, the memo file stays";
    // The same input again changes nothing, and writes nothing.
    const FileState table_after = file_state(dbf), memo_after = file_state(dbt);
    ASSERT_EQ(pelmo("import T.DBF edited." + ext + " --update", &out, &err), 0) << err;
    EXPECT_EQ(out, "T.DBF: changed 0 values in 0 records (0 memo texts); 5 rows name records that stay as they are\n");
    EXPECT_TRUE(same_state(file_state(dbf), table_after));
    EXPECT_TRUE(same_state(file_state(dbt), memo_after));
  }
}

// Every byte that a conversion would not give back is kept where its value
// did not change: the two-form characters, the byte pair without a Unicode
// form, a lone CR and a lone LF.
TEST_F(UpdateTest, AnExportUpdatedOrReplacedBackGivesBothFilesBackByteForByteInEachFormat) {
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const std::string ext : {"csv", "jsonl", "sqlite"}) {
    SCOPED_TRACE(ext);
    std::string out, err;
    ASSERT_EQ(pelmo("export T.DBF --deleted --force --format " + ext + " -o export." + ext, &out, &err), 0) << err;
    ASSERT_EQ(pelmo("import T.DBF export." + ext + " --update", &out, &err), 0) << err;
    EXPECT_EQ(out, "T.DBF: changed 0 values in 0 records (0 memo texts); 5 rows name records that stay as they are\n");
    EXPECT_TRUE(same_state(file_state(dbf), table));
    EXPECT_TRUE(same_state(file_state(dbt), memo));
    // Replaced on a copy, every byte comes back but the header's date.
    write_file_bytes(dir.file("C.DBF"), table.bytes);
    write_file_bytes(dir.file("C.DBT"), memo.bytes);
    ASSERT_EQ(pelmo("import C.DBF export." + ext + " --replace", &out, &err), 0) << err;
    const std::string replaced = read_file_bytes(dir.file("C.DBF"));
    EXPECT_TRUE(differ_only_in(table.bytes, replaced, {{1, 4}})) << show(replaced.substr(0, 600));
    EXPECT_EQ(read_file_bytes(dir.file("C.DBT")), memo.bytes);
  }
  // A change beside them leaves them as they are: （Ｂ） of records 3 and 4,
  // next to EEE0h and 8782h; FA59h itself is given again as №.
  ASSERT_EQ(pelmo("export T.DBF --format jsonl -o export.jsonl --force"), 0);
  ASSERT_EQ(sh("jq -c 'if .record == 3 then .\"\xEF\xBC\x88\xEF\xBC\xA2\xEF\xBC\x89\" = \"x\" elif .record == 4 then "
               ".memo = \"gap here\" else . end' export.jsonl > edited.jsonl"),
            0);
  std::string out, err;
  ASSERT_EQ(pelmo("import T.DBF edited.jsonl --update", &out, &err), 0) << err;
  EXPECT_EQ(out, "T.DBF: changed 2 values in 2 records (1 memo text); 2 rows name records that stay as they are\n");
  const std::string now = read_file_bytes(dbf);
  EXPECT_TRUE(differ_only_in(table.bytes, now, {{1, 4}, field_range(3, 5), field_range(4, 9)}));
  const std::string memo_now = read_file_bytes(dbt);
  EXPECT_EQ(memo_now.substr(4, memo.bytes.size() - 4), memo.bytes.substr(4, memo.bytes.size() - 4))
      << "the old texts stay; the new one follows them";
  EXPECT_EQ(memo_now.substr(static_cast<size_t>(block_of(now, 4)) * 512, 10), "gap here\x1A\x1A");
}

TEST_F(UpdateTest, ADryRunShowsEachChangeAndWritesNothing) {
  std::string out, err;
  ASSERT_EQ(pelmo("export T.DBF --deleted --format jsonl -o export.jsonl"), 0);
  ASSERT_EQ(sh("jq -c 'if .record == 3 then .\"\xEF\xBC\x88\xEF\xBC\xA2\xEF\xBC\x89\" = "
               "\"\xE6\x96\xB0\xE3\x81\x97\xE3\x81\x84"
               "\xE5\x80\xA4\" | .memo = \"new \\\"text\\\"\\nline\" elif .record == 5 then .deleted = false "
               "elif .record == 6 then .FILESIZE = 43 else . end' export.jsonl > edited.jsonl"),
            0);
  const FileState table = file_state(dbf), memo = file_state(dbt);
  ASSERT_EQ(pelmo("import T.DBF edited.jsonl --update --dry-run", &out, &err), 0) << err;
  EXPECT_EQ(out, u8s(u8"record 3, （Ｂ）: \"b3\" → \"新しい値\"\n"
                     u8"record 3, memo: \"line1\\rlone CR\\nend\" → \"new \\\"text\\\"\\nline\"\n"
                     u8"record 5, deleted: true → false\n"
                     u8"record 6, FILESIZE: \"00042\" → \"43\"\n"
                     u8"T.DBF: would change 4 values in 3 records (1 memo text); 2 rows name records that stay as they "
                     u8"are\n"));
  EXPECT_TRUE(same_state(file_state(dbf), table));
  EXPECT_TRUE(same_state(file_state(dbt), memo));
  // Carried out, a number given for FILESIZE stands right-aligned.
  ASSERT_EQ(pelmo("import T.DBF edited.jsonl --update", &out, &err), 0) << err;
  const std::string now = read_file_bytes(dbf);
  EXPECT_EQ(now.substr(static_cast<size_t>(field_range(6, 1).first), 5), "   43");
  EXPECT_EQ(now[static_cast<size_t>(flag_at(5))], ' ');
  EXPECT_EQ(pelmo("check T.DBF", &out, &err), 0) << out;
}

// After a pack the rows' records have moved: the rows whose records no
// longer are the exported ones are refused, and nothing is written, not
// even the row whose record did not move.
TEST_F(UpdateTest, AfterAPackTheRowsWhoseRecordsMovedAreRefusedAndNothingIsWritten) {
  std::string out, err;
  ASSERT_EQ(pelmo("export T.DBF --deleted --format csv -o export.csv", &out, &err), 0) << err;
  write_file_bytes(dir.file("csv_edit.py"), PY_CSV);
  ASSERT_EQ(sh("/usr/bin/python3 csv_edit.py"), 0);
  ASSERT_EQ(pelmo("pack T.DBF", &out, &err), 0) << err;
  const FileState table = file_state(dbf), memo = file_state(dbt);
  EXPECT_EQ(pelmo("import T.DBF edited.csv --update", &out, &err), 1);
  // Record 5 is gone: records 6 and 7 are 5 and 6 now.
  EXPECT_EQ(err,
            "row 3: record 5 is no longer the record this row was exported from (its stamp differs)\n"
            "row 4: record 6 is no longer the record this row was exported from (its stamp differs)\n"
            "row 5, record: record 7 is not a file record; the table's are 3 to 6\n"
            "pelmo import: T.DBF: 2 rows name records that changed or moved since the export (a pack, clear, "
            "replace or edit): export again and make the changes there\n"
            "pelmo import: T.DBF: nothing updated: 3 problems in edited.csv\n");
  EXPECT_EQ(out, "");
  EXPECT_TRUE(same_state(file_state(dbf), table));
  EXPECT_TRUE(same_state(file_state(dbt), memo));
}

TEST_F(UpdateTest, RowsThatNameNoRecordOfTheExportAreRefused) {
  std::string out, err;
  ASSERT_EQ(pelmo("export T.DBF --deleted --format jsonl -o export.jsonl", &out, &err), 0) << err;
  const std::string exported = read_file_bytes(dir.file("export.jsonl"));
  const std::string first = exported.substr(0, exported.find('\n'));  // record 3
  const std::string stamp = first.substr(first.find("\"stamp\":\"") + 9, 8);
  const FileState table = file_state(dbf), memo = file_state(dbt);
  const struct {
    const char* name;
    std::string input;
    std::string message;
  } cases[] = {
      {"no record", "{\"FILENAME\":\"N.TXT\"}\n",
       "row 1: names no record (its record column is empty or missing); an update changes the records an export "
       "named, --add-new appends such rows"},
      {"not a number", "{\"record\":\"x3\",\"stamp\":\"" + stamp + "\"}\n",
       "row 1, record: expected a record number, found \"x3\""},
      {"no file record", "{\"record\":2,\"stamp\":\"" + stamp + "\",\"FILENAME\":\"H\"}\n",
       "row 1, record: record 2 is not a file record; the table's are 3 to 7"},
      {"twice", first + "\n" + first + "\n", "row 2, record: record 3 is named by row 1 as well"},
      {"no stamp", "{\"record\":3,\"FILENAME\":\"N.TXT\"}\n",
       "row 1, stamp: missing; an update takes the rows of pelmo export with the stamp it gives each record"},
      {"a bad stamp", "{\"record\":3,\"stamp\":\"12345678\",\"FILENAME\":\"N.TXT\"}\n",
       "row 1, stamp: \"12345678\" is no stamp of pelmo export"},
      {"another record's stamp", "{\"record\":4,\"stamp\":\"" + stamp + "\",\"FILENAME\":\"N.TXT\"}\n",
       "row 1: record 4 is no longer the record this row was exported from (its stamp differs)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file_bytes(dir.file("rows.jsonl"), c.input);
    EXPECT_EQ(pelmo("import T.DBF rows.jsonl --update", &out, &err), 1);
    EXPECT_EQ(err.substr(0, err.find('\n')), c.message) << err;
    EXPECT_NE(err.find("pelmo import: T.DBF: nothing updated: 1 problem in rows.jsonl\n"), std::string::npos) << err;
    EXPECT_TRUE(same_state(file_state(dbf), table));
    EXPECT_TRUE(same_state(file_state(dbt), memo));
  }
  // A CSV or SQLite input without the columns is refused at once.
  write_file_bytes(dir.file("names.csv"), "FILENAME\nA.TXT\n");
  EXPECT_EQ(pelmo("import T.DBF names.csv --update", &out, &err), 1);
  EXPECT_EQ(err,
            "pelmo import: T.DBF: names.csv has no record column: an update changes the records that pelmo export "
            "named in its columns record and stamp (--add-new appends rows without them as new records)\n");
  write_file_bytes(dir.file("nostamp.csv"), "record,FILENAME\n3,A.TXT\n");
  EXPECT_EQ(pelmo("import T.DBF nostamp.csv --update", &out, &err), 1);
  EXPECT_NE(err.find("nostamp.csv has no stamp column"), std::string::npos) << err;
  EXPECT_TRUE(same_state(file_state(dbf), table));
}

// The dry run opens the database as the run does: what the run refuses
// (a table or memo file reached through a symbolic link, a table that may
// not be written), it refuses with the same words and status.
TEST_F(UpdateTest, ADryRunRefusesWhatTheRunRefuses) {
  std::string out, err;
  ASSERT_EQ(pelmo("export T.DBF --format csv -o export.csv", &out, &err), 0) << err;
  std::filesystem::create_directory(dir.file("real"));
  const struct {
    const char* name;
    std::string table;  // given to the import
    std::function<void()> make;
  } cases[] = {
      {"a linked table", "L.DBF",
       [&] {
         std::filesystem::create_symlink(dbf, dir.file("L.DBF"));
         std::filesystem::create_symlink(dbt, dir.file("L.DBT"));
       }},
      {"a linked memo file", "real/M.DBF",
       [&] {
         std::filesystem::copy_file(dbf, dir.file("real/M.DBF"));
         std::filesystem::create_symlink(dbt, dir.file("real/M.DBT"));
       }},
      {"a read-only table", "real/R.DBF",
       [&] {
         std::filesystem::copy_file(dbf, dir.file("real/R.DBF"));
         std::filesystem::copy_file(dbt, dir.file("real/R.DBT"));
         chmod(dir.file("real/R.DBF").c_str(), 0444);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    if (std::string(c.name) == "a read-only table" && geteuid() == 0) continue;  // root writes it all the same
    const FileState table = file_state(dbf);
    std::string dry_err, run_err;
    const int dry = pelmo("import " + c.table + " export.csv --update --dry-run", &out, &dry_err);
    const int run = pelmo("import " + c.table + " export.csv --update", &out, &run_err);
    EXPECT_EQ(dry, run);
    EXPECT_NE(run, 0);
    EXPECT_EQ(dry_err, run_err);
    EXPECT_NE(run_err.find(c.table), std::string::npos) << run_err;
    EXPECT_TRUE(same_state(file_state(dbf), table));
  }
}

TEST_F(UpdateTest, AddNewAppendsTheRowsWithoutARecordNumber) {
  std::string out, err;
  ASSERT_EQ(pelmo("export T.DBF --deleted --format csv -o export.csv", &out, &err), 0) << err;
  const std::string exported = read_file_bytes(dir.file("export.csv"));
  write_file_bytes(dir.file("rows.csv"), exported + ",,,NEW.TXT,1,,,,,,,,new memo\r\n");
  ASSERT_EQ(pelmo("import T.DBF rows.csv --update --add-new --dry-run", &out, &err), 0) << err;
  EXPECT_EQ(out,
            "new record (row 6): FILENAME \"NEW.TXT\"\n"
            "T.DBF: would change 0 values in 0 records (0 memo texts) and would append 1 record; 5 rows name "
            "records that stay as they are\n");
  ASSERT_EQ(pelmo("import T.DBF rows.csv --update --add-new", &out, &err), 0) << err;
  EXPECT_EQ(file_count(read_file_bytes(dbf)), 8u);
  ASSERT_EQ(pelmo("memo T.DBF 8", &out, &err), 0) << err;
  EXPECT_EQ(out, "new memo");
  EXPECT_EQ(pelmo("check T.DBF", &out, &err), 0) << out;
  EXPECT_EQ(pelmo("import T.DBF rows.csv --replace --add-new", &out, &err), 2);
  EXPECT_NE(err.find("--add-new goes with --update or with the append"), std::string::npos) << err;
}

}  // namespace

// A value that changed keeps what the edit left alone of the stored one:
// each line of a memo text that reads as a line of the old text keeps its
// bytes (NEC-selected EEE0h for 髙, NEC row 13's 8790h for ≒, a lone LF),
// and a changed line or field value gives a character with two codes the
// one the stored text gives it; with --nec-forms no IBM code is kept.  So
// for --update and for --replace, whose rows name their records too (the
// replace writes the memo file anew, so the record's pointer may move).
TEST_F(UpdateTest, AChangedValueKeepsTheCodesOfWhatItLeavesAlone) {
  // 髙一 / ≒二 / 三 with a lone LF / 四 (no line end); 髙 as EEE0h, ≒ as
  // 8790h.  FIELD_A 髙橋 with EEE0h, FIELD_B ≒ with 8790h, FIELD_C 髙 as
  // FBFCh (IBM).
  const std::string text = "\xEE\xE0\x88\xEA\r\n\x87\x90\x93\xF1\r\n\x8E\x4F\n\x8E\x6C";
  SampleDb db;
  add_record(db, {"A.TXT", "    1", "", "", "\xEE\xE0\x8B\xB4", "\x87\x90", "\xFB\xFC", "", ""}, text);
  write_file_bytes(dir.file("edit.py"),
                   "import json, sys\n"
                   "row = json.loads(open('export.jsonl', encoding='utf-8').readline())\n"
                   "row[sys.argv[1]] = sys.argv[2]\n"
                   "open('edited.jsonl', 'w', encoding='utf-8').write(json.dumps(row, ensure_ascii=False) + '\\n')\n");
  struct Case {
    const char* what;
    std::string column, value, options;
    bool memo;
    std::string stored;  // the memo text, or the field's bytes
  } cases[] = {
      {"the last line changed", "memo", u8s(u8"髙一\n≒二\n三\n四五"), "", true,
       "\xEE\xE0\x88\xEA\r\n\x87\x90\x93\xF1\r\n\x8E\x4F\n\x8E\x6C\x8C\xDC"},
      {"a changed line takes the old codes", "memo", u8s(u8"髙一\n≒二改\n三\n髙四"), "", true,
       "\xEE\xE0\x88\xEA\r\n\x87\x90\x93\xF1\x89\xFC\r\n\x8E\x4F\n\xEE\xE0\x8E\x6C"},
      {"a new line, lines moved", "memo", u8s(u8"三\n≒\n髙一\n≒二\n四"), "", true,
       "\x8E\x4F\n\x87\x90\r\n\xEE\xE0\x88\xEA\r\n\x87\x90\x93\xF1\r\n\x8E\x6C"},
      {"CR LF line ends given", "memo", u8s(u8"髙一\r\n≒二\r\n三\r\n四!"), "", true,
       "\xEE\xE0\x88\xEA\r\n\x87\x90\x93\xF1\r\n\x8E\x4F\n\x8E\x6C!"},
      {"a field changed beside 髙", "\xEF\xBC\x88\xEF\xBC\xA1\xEF\xBC\x89", u8s(u8"髙橋二"), "", false,
       "\xEE\xE0\x8B\xB4\x93\xF1" + std::string(24, ' ')},
      {"a field changed beside ≒", "\xEF\xBC\x88\xEF\xBC\xA2\xEF\xBC\x89", u8s(u8"≒≒"), "", false,
       "\x87\x90\x87\x90" + std::string(26, ' ')},
      {"an IBM code kept", "\xEF\xBC\x88\xEF\xBC\xA3\xEF\xBC\x89", u8s(u8"髙髙"), "", false,
       "\xFB\xFC\xFB\xFC" + std::string(26, ' ')},
      {"no IBM code kept with --nec-forms", "\xEF\xBC\x88\xEF\xBC\xA3\xEF\xBC\x89", u8s(u8"髙髙"), " --nec-forms",
       false, "\xEE\xE0\xEE\xE0" + std::string(26, ' ')},
  };
  for (const char* mode : {" --update", " --replace"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + mode);
      ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
      const std::string table = read_file_bytes(dbf);
      std::string out, err;
      ASSERT_EQ(pelmo("export T.DBF --format jsonl -o export.jsonl --force", &out, &err), 0) << err;
      ASSERT_EQ(sh("/usr/bin/python3 edit.py '" + c.column + "' '" + c.value + "'"), 0);
      ASSERT_EQ(pelmo("import T.DBF edited.jsonl" + std::string(mode) + c.options, &out, &err), 0) << err;
      const std::string now = read_file_bytes(dbf);
      const bool replace = std::string(mode) == " --replace";
      if (c.memo) {
        EXPECT_TRUE(differ_only_in(table, now, {{1, 4}, field_range(3, 9)}));
        const std::string memo = read_file_bytes(dbt);
        const size_t at = static_cast<size_t>(block_of(now, 3)) * 512;
        EXPECT_EQ(show(memo.substr(at, memo.find('\x1A', at) - at)), show(c.stored));
      } else {
        const int field = c.column == "\xEF\xBC\x88\xEF\xBC\xA1\xEF\xBC\x89"   ? 4
                          : c.column == "\xEF\xBC\x88\xEF\xBC\xA2\xEF\xBC\x89" ? 5
                                                                               : 6;
        EXPECT_TRUE(replace ? differ_only_in(table, now, {{1, 4}, field_range(3, field), field_range(3, 9)})
                            : differ_only_in(table, now, {{1, 4}, field_range(3, field)}));
        EXPECT_EQ(show(now.substr(static_cast<size_t>(field_range(3, field).first), 30)), show(c.stored));
      }
    }
  }
}

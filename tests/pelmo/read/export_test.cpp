// pelmo export: read back by real clients and compared with dbfread; damaged
// memo pointers and a cut table; the output never written over or left
// half made; values cut and trimmed as the converter's separated layouts.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "db/layout.h"
#include "host/charset.h"
#include "host/fault.h"
#include "pelmo/read/export.h"
#include "pelmo/record/export_row.h"
#include "pelmo/pelmo_fixture.h"
#include "support/show_bytes.h"

namespace {

constexpr int SOURCELIST = LAYOUT_SOURCELIST_FIELD;

// Literals here are compiled to Shift-JIS: 表 is 95h 5Ch and ソ 83h 5Ch, the
// second bytes that look like a backslash.
SampleDb awkward_db() {
  SampleDb db;
  db.captions[0] = "分類";
  db.captions[1] = "   ";       // blank: FIELD_B
  db.captions[2] = "分類";      // repeated: FIELD_C
  db.captions[3] = "FILENAME";  // a fixed name: FIELD_D
  db.captions[4] = "  メモ欄  ";
  add_record(db, {"表.TXT", "", "26-12-20", "11:30:00", "a,b", "say \"hi\"", "line1\nline2", "ソフト", "  lead spaces"},
             "議事録の一行目\r\n二行目 \"quoted\", comma\r\n表示ソフト\r\n");
  add_record(db, {"GONE.TXT", "1", "93-01-01", "00:00:00", "deleted", "", "", "", ""}, "deleted memo", '*');
  add_record(db, {"ﾃｽﾄ.DOC", "12345", "94-02-03", "12:00:00", "ﾊﾝｶｸ", "全角　スペース", "表計算", "", "x"}, "short");
  add_record(db, {"EMPTY.DAT", "7", "95-03-04", "13:00:00", "", "", "", "", ""}, "");
  return db;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override { fault_reset(); }
  void TearDown() override { fault_reset(); }
  TempDir dir;
  std::string dbf = dir.file("T.DBF");
  std::string dbt = dir.file("T.DBT");

  int run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    std::string o, e;
    int status = run_program(dir.path, "pelmo export " + args, out ? out : &o, err ? err : &e);
    return status;
  }
  // The names in the directory, sorted.
  std::string listing() {
    std::vector<std::string> names;
    DIR* d = opendir(dir.path.c_str());
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    std::string s;
    for (const std::string& n : names) s += n + " ";
    return s;
  }
};

TEST_F(ExportTest, ReadBackByRealClientsAsDbfreadReadsTheDatabase) {
  if (std::system("/usr/bin/python3 -c 'import dbfread' >/dev/null 2>&1 && command -v sqlite3 >/dev/null") != 0)
    GTEST_SKIP() << "the read-back needs /usr/bin/python3 with dbfread and the sqlite3 shell: apt-get install "
                    "python3-dbfread sqlite3";
  ASSERT_EQ(sample_build(dbf.c_str(), awkward_db()), 0);
  for (const char* deleted : {"", " --deleted"}) {
    SCOPED_TRACE(deleted[0] ? "with deleted records" : "active records");
    std::string err;
    ASSERT_EQ(run(std::string("T.DBF --format csv -o T.csv --force") + deleted, nullptr, &err), 0) << err;
    ASSERT_EQ(run(std::string("T.DBF --format jsonl -o T.jsonl --force") + deleted, nullptr, &err), 0) << err;
    ASSERT_EQ(run(std::string("T.DBF --format sqlite -o T.sqlite --force") + deleted, nullptr, &err), 0) << err;
    // The line break in FIELD_C goes out as it stands; an import refuses it.
    EXPECT_EQ(err, "pelmo export: record 3: FIELD_C holds the control character \\x0A, which an import refuses\n");
    std::string out;
    const std::string cmd = std::string("cd '") + dir.path +
                            "' && /usr/bin/python3 " PELMO_TEST_DIR "/readback.py T.DBF T.csv T.jsonl T.sqlite" +
                            deleted + " > check.out 2>&1";
    const int status = std::system(cmd.c_str());
    out = read_file_bytes(dir.file("check.out"));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(
        out.find(reinterpret_cast<const char*>(
            u8"header: "
            u8"record,stamp,deleted,FILENAME,FILESIZE,FILEDATE,FILETIME,分類,FIELD_B,FIELD_C,FIELD_D,メモ欄,memo")),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(deleted[0] ? "rows: 4" : "rows: 3"), std::string::npos) << out;
  }
}

// Words of one or two characters: the trigram index finds nothing (SQLite
// has no tokenizer for them), the view records_text finds them with LIKE.
TEST_F(ExportTest, ShortWordsAreFoundThroughTheTextView) {
  ASSERT_EQ(sample_build(dbf.c_str(), awkward_db()), 0);
  ASSERT_EQ(run("T.DBF --format sqlite"), 0);
  const struct {
    const char* sql;  // with ? for the word
    const char8_t* word;
    const char* rows;
  } cases[] = {
      {"SELECT rowid FROM records_fts WHERE records_fts MATCH '\"?\"'", u8"表", ""},
      {"SELECT record FROM records_text WHERE text LIKE '%?%' ORDER BY record", u8"表", "3\n5\n"},  // memo; free field
      {"SELECT record FROM records_text WHERE text LIKE '%?%' ORDER BY record", u8"行目", "3\n"},
      {"SELECT record FROM records_text WHERE text LIKE '%?%' ORDER BY record", u8"ｶｸ", "5\n"},
      {"SELECT record FROM records_text WHERE text LIKE '%?%' ORDER BY record", u8"hi\"\nline1",
       "3\n"},  // one field per line
      {"SELECT record FROM records_text WHERE text LIKE '%?%' ORDER BY record", u8"deleted", ""},
  };
  for (const auto& c : cases) {
    std::string sql = c.sql;
    sql.replace(sql.find('?'), 1, reinterpret_cast<const char*>(c.word));
    write_file_bytes(dir.file("q.sql"), sql + ";\n");
    const std::string cmd =
        "sqlite3 '" + dir.file("T.sqlite") + "' < '" + dir.file("q.sql") + "' > '" + dir.file("q.out") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file_bytes(dir.file("q.out"));
    EXPECT_EQ(read_file_bytes(dir.file("q.out")), c.rows) << sql;
  }
}

TEST_F(ExportTest, FullTextQueriesFindJapaneseWords) {
  ASSERT_EQ(sample_build(dbf.c_str(), awkward_db()), 0);
  ASSERT_EQ(run("T.DBF --format sqlite"), 0);
  const struct {
    const char8_t* query;  // UTF-8, as a user types it
    const char* rows;
  } cases[] = {
      {u8"議事録", "3\n"},     // in a memo text
      {u8"表計算", "5\n"},     // in a free field
      {u8"ソフト", "3\n"},     // memo and free field of the same record
      {u8"deleted memo", ""},  // a record marked as deleted is not exported
  };
  for (const auto& c : cases) {
    const std::string query = reinterpret_cast<const char*>(c.query);
    write_file_bytes(dir.file("q.sql"),
                     "SELECT rowid FROM records_fts WHERE records_fts MATCH '\"" + query + "\"' ORDER BY rowid;\n");
    const std::string cmd =
        "sqlite3 '" + dir.file("T.sqlite") + "' < '" + dir.file("q.sql") + "' > '" + dir.file("q.out") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file_bytes(dir.file("q.out"));
    EXPECT_EQ(read_file_bytes(dir.file("q.out")), c.rows) << query;
  }
}

// sqlite-utils (and the tools that look for an index the same way) finds
// the full-text index of the table "records" by itself.
TEST_F(ExportTest, SqliteUtilsSearchesTheRecordsTable) {
  if (std::system("command -v sqlite-utils >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "sqlite-utils is not installed (apt-get install sqlite-utils)";
  }
  ASSERT_EQ(sample_build(dbf.c_str(), awkward_db()), 0);
  ASSERT_EQ(run("T.DBF --format sqlite"), 0);
  const struct {
    const char8_t* query;
    const char8_t* names;
  } cases[] = {
      {u8"議事録", u8"表.TXT\r\n"},
      {u8"表計算", u8"ﾃｽﾄ.DOC\r\n"},
      {u8"deleted memo", u8""},
  };
  for (const auto& c : cases) {
    const std::string query = reinterpret_cast<const char*>(c.query);
    const std::string cmd = "cd '" + dir.path + "' && sqlite-utils search T.sqlite records '" + query +
                            "' --quote -c FILENAME --csv --no-headers > q.out 2>&1";
    const int status = std::system(cmd.c_str());
    const std::string out = read_file_bytes(dir.file("q.out"));
    EXPECT_EQ(status, 0) << query << ": " << out;
    EXPECT_EQ(out, reinterpret_cast<const char*>(c.names)) << query;
  }
}

// The SQLite export as a live database: its triggers keep the full-text
// index in step with an UPDATE, a DELETE and an INSERT on "records", and a
// row inserted without a record number goes back as a new record.
TEST_F(ExportTest, TheSqliteIndexFollowsChangesOfTheTable) {
  ASSERT_EQ(sample_build(dbf.c_str(), awkward_db()), 0);
  ASSERT_EQ(run("T.DBF --format sqlite"), 0);
  const std::string sql = reinterpret_cast<const char*>(
      u8"UPDATE records SET memo = '新しい打合せメモ' WHERE FILENAME = 'ﾃｽﾄ.DOC';"
      u8"DELETE FROM records WHERE FILENAME = '表.TXT';"
      u8"INSERT INTO records(FILENAME, \"分類\") VALUES('NEW.TXT', '追加した表計算');"
      u8"INSERT INTO records_fts(records_fts) VALUES('integrity-check');"
      u8"SELECT group_concat(FILENAME, '|') FROM records WHERE rowid IN "
      u8"(SELECT rowid FROM records_fts WHERE records_fts MATCH '打合せ');"
      u8"SELECT group_concat(FILENAME, '|') FROM records WHERE rowid IN "
      u8"(SELECT rowid FROM records_fts WHERE records_fts MATCH '議事録');"
      u8"SELECT group_concat(FILENAME, '|') FROM records WHERE rowid IN "
      u8"(SELECT rowid FROM records_fts WHERE records_fts MATCH '表計算' ORDER BY rowid);");
  write_file_bytes(dir.file("change.sql"), sql);
  ASSERT_EQ(std::system(("cd '" + dir.path + "' && sqlite3 T.sqlite < change.sql > q.out 2>&1").c_str()), 0)
      << read_file_bytes(dir.file("q.out"));
  EXPECT_EQ(read_file_bytes(dir.file("q.out")), reinterpret_cast<const char*>(u8"ﾃｽﾄ.DOC\n\nﾃｽﾄ.DOC|NEW.TXT\n"))
      << "the edited text is found, the deleted one and the old text of the edited one are not";
  std::string out, err;
  ASSERT_EQ(run_program(dir.path, "pelmo import T.DBF T.sqlite --update --add-new", &out, &err), 0) << err;
  EXPECT_NE(out.find("changed 1 value in 1 record (1 memo text) and appended 1 record"), std::string::npos) << out;
  ASSERT_EQ(run_program(dir.path, "pelmo show T.DBF 7 --json", &out, &err), 0) << err;
  EXPECT_NE(out.find(reinterpret_cast<const char*>(u8"\"FILENAME\":\"NEW.TXT\"")), std::string::npos) << out;
}

TEST_F(ExportTest, DamagedMemoPointersGiveAnEmptyMemoAndAWarningAndTheRunGoesOn) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  std::string bytes = read_file_bytes(dbt);
  const int32_t next = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
  patch(dbf, field_at(3, SOURCELIST), "     1x2  ");
  char past[11];
  layout_format_block(past, next + 4);
  patch(dbf, field_at(5, SOURCELIST), std::string(past, 10));
  // Record 8's text is the last: without its 1Ah it runs to the end.
  const size_t from = static_cast<size_t>(block_of(read_file_bytes(dbf), 8)) * 512;
  for (size_t i = from; i < bytes.size(); ++i)
    if (bytes[i] == '\x1A') bytes[i] = '.';
  write_file_bytes(dbt, bytes);

  std::string out, err;
  EXPECT_EQ(run("T.DBF --format jsonl -o -", &out, &err), 0) << err;
  EXPECT_NE(err.find("record 3: SOURCELIST is not a block number; its memo is exported empty"), std::string::npos)
      << err;
  EXPECT_NE(err.find("record 5: block " + std::to_string(next + 4)), std::string::npos) << err;
  EXPECT_NE(err.find("record 8: the memo text at block"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
  // Every active file record is there; the damaged ones with an empty memo,
  // which is null.
  const struct {
    const char* name;
    const char* memo;
  } rows[] = {{"A.TXT", "null"},
              {"B.TXT", "\"mmm"},
              {"C.TXT", "null"},
              {"E.TXT", "\"memo of record 7\\n\""},
              {"F.TXT", "null"}};
  size_t at = 0;
  for (const auto& r : rows) {
    size_t line = out.find("\"FILENAME\":\"" + std::string(r.name) + "\"", at);
    ASSERT_NE(line, std::string::npos) << r.name << "\n" << out;
    size_t memo = out.find("\"memo\":", line);
    EXPECT_EQ(out.compare(memo + 7, std::strlen(r.memo), r.memo), 0) << r.name << "\n" << out;
    at = line + 1;
  }
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5) << out;
}

// --strict: the same export, whole, but a warning gives status 1.
TEST_F(ExportTest, StrictMakesAWarningAFailureAndStillWritesTheExport) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  std::string out, err;
  EXPECT_EQ(run("T.DBF --format csv -o sound.csv --strict", &out, &err), 0) << err;
  EXPECT_EQ(err, "");
  patch(dbf, field_at(4, SOURCELIST), "      zero");
  EXPECT_EQ(run("T.DBF --format csv -o plain.csv", &out, &err), 0) << err;
  EXPECT_EQ(run("T.DBF --format csv -o strict.csv --strict", &out, &err), 1) << err;
  EXPECT_EQ(err,
            "pelmo export: record 4: SOURCELIST is not a block number; its memo is exported empty\n"
            "pelmo export: 1 warning with --strict: status 1 (the export is written whole)\n");
  EXPECT_EQ(read_file_bytes(dir.file("strict.csv")), read_file_bytes(dir.file("plain.csv")));
  EXPECT_EQ(run("T.DBF --format sqlite --strict", &out, &err), 1) << err;
}

// --spreadsheet-safe puts ' before a value that a spreadsheet would take for
// a formula, in every column and the header, quoted or not; other values and
// the export without the option are as they were.
TEST_F(ExportTest, SpreadsheetSafePrefixesFormulaCellsOnly) {
  SampleDb db;
  const char* const captions[] = {"=caption", "B", "C", "D", "E"};
  for (int i = 0; i < 5; ++i) db.captions[i] = captions[i];
  const struct {
    const char* field;  // FIELD_A .. as given
    const char* memo;
    const char* safe;   // the CSV row after the first four fields, with --spreadsheet-safe
    const char* plain;  // the same without it
  } cases[] = {
      {"=1+2", "m", "'=1+2,,,,,m", "=1+2,,,,,m"},
      {"+81 3", "-5", "'+81 3,,,,,'-5", "+81 3,,,,,-5"},
      {"@SUM(A1)", "=HYPERLINK(\"x\")", "'@SUM(A1),,,,,\"'=HYPERLINK(\"\"x\"\")\"",
       "@SUM(A1),,,,,\"=HYPERLINK(\"\"x\"\")\""},
      {"=a,b", "ok", "\"'=a,b\",,,,,ok", "\"=a,b\",,,,,ok"},
      {"\tTAB", "", "'\tTAB,,,,,", "\tTAB,,,,,"},
      {"a=b", "x-y", "a=b,,,,,x-y", "a=b,,,,,x-y"},
      {"", "", ",,,,,", ",,,,,"},
  };
  for (const auto& c : cases) {
    SampleRecord r;
    r.fields[0] = "F.TXT";
    r.fields[1] = "1";
    r.fields[2] = "26-12-20";
    r.fields[3] = "10:00:00";
    r.fields[4] = c.field;
    r.memo = c.memo;
    db.records.push_back(r);
  }
  ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
  for (bool safe : {true, false}) {
    SCOPED_TRACE(safe ? "--spreadsheet-safe" : "plain");
    std::string out, err;
    ASSERT_EQ(run(std::string("T.DBF --format csv -o -") + (safe ? " --spreadsheet-safe" : ""), &out, &err), 0) << err;
    std::string want = std::string(safe ? "record,deleted,FILENAME,FILESIZE,FILEDATE,FILETIME,'=caption,"
                                        : "record,deleted,FILENAME,FILESIZE,FILEDATE,FILETIME,=caption,") +
                       "B,C,D,E,memo\r\n";
    int n = 3;
    for (const auto& c : cases) {
      want += std::to_string(n++) + ",,F.TXT,1,26-12-20,10:00:00," + (safe ? c.safe : c.plain) + "\r\n";
    }
    EXPECT_EQ(unstamped(out), want);
  }
}

// The deletion mark in CSV: * or empty, or with --bool true or false, which
// is what pandas and the like read as booleans.
TEST_F(ExportTest, BoolWritesTheMarkAsTrueOrFalse) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  std::string out, err;
  ASSERT_EQ(run("T.DBF --format csv --no-memo --deleted --bool -o -", &out, &err), 0) << err;
  out = unstamped(out);
  EXPECT_EQ(out.rfind("record,deleted,FILENAME,", 0), 0u) << out;
  EXPECT_NE(out.find("\r\n3,false,A.TXT,100"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\n6,true,D.TXT,"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '*'), 0) << out;
  ASSERT_EQ(run("T.DBF --format csv --no-memo --deleted -o -", &out, &err), 0) << err;
  EXPECT_NE(unstamped(out).find("\r\n6,*,D.TXT,"), std::string::npos) << out;
}

TEST_F(ExportTest, ATableCutShortExportsItsWholeRecordsAndSaysSo) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  cut(dbf, flag_at(8) + 50);  // record 8 is cut; 3 to 7 are whole, 6 is deleted
  std::string out, err;
  EXPECT_EQ(run("T.DBF --format csv --no-memo -o -", &out, &err), 1);
  EXPECT_NE(err.find("T.DBF is cut short: its header counts 8 records, the file holds 7 whole records"),
            std::string::npos)
      << err;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 4) << out;  // the header row and records 3, 4, 5, 7
  EXPECT_NE(unstamped(out).find("\r\n7,,E.TXT,"), std::string::npos) << out;
  EXPECT_EQ(out.find("F.TXT"), std::string::npos) << out;
  // As a file, the output is there with those records.
  EXPECT_EQ(run("T.DBF --format csv -o cut.csv", &out, &err), 1);
  EXPECT_NE(read_file_bytes(dir.file("cut.csv")).find(",E.TXT,"), std::string::npos);
}

TEST_F(ExportTest, AnExistingOutputIsKeptUnlessForceAndNeverWrittenThrough) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  write_file_bytes(dir.file("old.csv"), "precious");
  write_file_bytes(dir.file("target"), "other file");
  ASSERT_EQ(symlink("target", dir.file("link.csv").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dir.file("dangling.jsonl").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.file("pipe.csv").c_str(), 0600), 0);
  const struct {
    const char* args;
    int status;
  } refused[] = {
      {"T.DBF --format csv -o old.csv", 1},
      {"T.DBF --format csv -o link.csv", 1},
      {"T.DBF --format jsonl -o dangling.jsonl", 1},
      {"T.DBF --format sqlite -o old.csv", 1},
      {"T.DBF --format csv -o T.DBF --force", 1},
      {"T.DBF --format csv -o T.DBT --force", 1},
      {"T.DBF --format csv --no-memo -o T.DBT --force", 1},
      // Not even --force renames a file over a FIFO (or a device).
      {"T.DBF --format csv -o pipe.csv --force", 1},
  };
  const std::string before = listing();
  for (const auto& c : refused) {
    std::string err;
    EXPECT_EQ(run(c.args, nullptr, &err), c.status) << c.args;
    EXPECT_NE(err, "") << c.args;
    EXPECT_EQ(listing(), before) << c.args;
  }
  EXPECT_EQ(read_file_bytes(dir.file("old.csv")), "precious");
  EXPECT_EQ(read_file_bytes(dir.file("target")), "other file");
  struct stat fifo {};
  ASSERT_EQ(lstat(dir.file("pipe.csv").c_str(), &fifo), 0);
  EXPECT_TRUE(S_ISFIFO(fifo.st_mode));

  // --force replaces the name: the link itself, never the file it names.
  EXPECT_EQ(run("T.DBF --format csv -o old.csv --force"), 0);
  EXPECT_EQ(read_file_bytes(dir.file("old.csv")).rfind("record,stamp,deleted,FILENAME,", 0), 0u);
  EXPECT_EQ(run("T.DBF --format csv -o link.csv --force"), 0);
  EXPECT_EQ(read_file_bytes(dir.file("target")), "other file");
  struct stat st {};
  ASSERT_EQ(lstat(dir.file("link.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // --bom puts the byte order mark before the header row.
  EXPECT_EQ(run("T.DBF --format csv -o bom.csv --bom"), 0);
  EXPECT_EQ(read_file_bytes(dir.file("bom.csv"))
                .rfind("\xEF\xBB\xBF"
                       "record,stamp,deleted,FILENAME,",
                       0),
            0u);
  // The default name: the table's with the format's extension.
  EXPECT_EQ(run("T.DBF --format jsonl"), 0);
  EXPECT_NE(read_file_bytes(dir.file("T.jsonl")).find("\"FILENAME\":\"A.TXT\""), std::string::npos);
}

TEST_F(ExportTest, AFailedWriteLeavesNoFileUnderTheNameAndNoTemporaryFile) {
  ASSERT_EQ(sample_build(dbf.c_str(), sample_generate(20000, 0, SAMPLE_MEMO_SHORT)), 0);
  const std::string before = listing();
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    fault_reset();
    fault_arm(FAULT_WRITE, nth);
    ExportOptions o;
    o.table = dbf.c_str();
    o.format = EXPORT_CSV;
    o.no_memo = true;
    o.out = dir.file("out.csv");
    EXPECT_EQ(export_run(o), 1);
    EXPECT_EQ(listing(), before);
  }
}

// A file in each format, written as a file without a name and on a file
// system without such files: the same bytes, the mode a new file gets, and
// nothing else in the directory.
TEST_F(ExportTest, WithOrWithoutNamelessFilesTheOutputIsTheSame) {
  ASSERT_EQ(sample_build(dbf.c_str(), awkward_db()), 0);
  const mode_t mask = umask(027);
  umask(mask);
  for (int format : {EXPORT_CSV, EXPORT_JSONL, EXPORT_SQLITE}) {
    SCOPED_TRACE(format);
    std::string outputs[2];
    for (bool unnamed : {true, false}) {
      fault_reset();
      fault_unnamed_files_missing(!unnamed);
      const std::string before = listing();
      ExportOptions o;
      o.table = dbf.c_str();
      o.format = format;
      o.out = dir.file("out");
      ASSERT_EQ(export_run(o), 0);
      EXPECT_EQ(listing(), before + "out ");
      struct stat st {};
      ASSERT_EQ(stat(o.out.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
      outputs[unnamed] = read_file_bytes(o.out);
      unlink(o.out.c_str());
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_NE(outputs[0], "");
  }
}

// The output forced to the disk or given its name fails: the export says
// so and leaves nothing, with files without a name and without them.
TEST_F(ExportTest, AFailedSyncOrNamingLeavesNothing) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  const std::string before = listing();
  const struct {
    FaultOp op;
    const char* message;
  } cases[] = {
      {FAULT_SYNC, "pelmo export: OUT: cannot be written: "},
      {FAULT_RENAME, "pelmo export: OUT: cannot take the export's name: "},
  };
  for (const auto& c : cases) {
    for (int format : {EXPORT_CSV, EXPORT_SQLITE}) {
      for (bool unnamed : {true, false}) {
        for (bool force : {false, true}) {
          SCOPED_TRACE(std::to_string(c.op) + " " + std::to_string(format) + (unnamed ? " unnamed" : " named") +
                       (force ? " --force" : ""));
          fault_reset();
          fault_unnamed_files_missing(!unnamed);
          fault_arm(c.op, 1, FAULT_ERROR, true);
          ExportOptions o;
          o.table = dbf.c_str();
          o.format = format;
          o.force = force;
          o.out = dir.file("OUT");
          std::string err;
          testing::internal::CaptureStderr();
          EXPECT_EQ(export_run(o), 1);
          err = testing::internal::GetCapturedStderr();
          std::string want = c.message;
          want.replace(want.find("OUT"), 3, o.out);
          EXPECT_EQ(err.rfind(want, 0), 0u) << err;
          fault_reset();
          EXPECT_EQ(listing(), before);
        }
      }
    }
  }
}

// What a killed export left under a work name of its output (".OUT.PID-N.part")
// the next export to that name removes when the process is gone and the file
// is a plain one of this user; every other name stays.
TEST_F(ExportTest, TheNextExportRemovesTheWorkFilesOfKilledExportsAndNothingElse) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), alive = std::to_string(getpid());
  write_file_bytes(dir.file("elsewhere"), "a file");
  const struct {
    const char* what;
    std::string name;
    int kind;  // 0 a file, 1 a symbolic link, 2 a second link of a file, 3 a directory
    bool removed;
  } cases[] = {
      {"of a process that is gone", ".out.csv." + dead + "-12345.part", 0, true},
      {"a second one of it", ".out.csv." + dead + "-9.part", 0, true},
      {"of this running process", ".out.csv." + alive + "-12345.part", 0, false},
      {"of the running first process", ".out.csv.1-12345.part", 0, false},
      {"of another output", ".other.csv." + dead + "-12345.part", 0, false},
      {"another ending", ".out.csv." + dead + "-12345.partial", 0, false},
      {"no number after the dash", ".out.csv." + dead + "-.part", 0, false},
      {"no dash", ".out.csv." + dead + ".part", 0, false},
      {"letters", ".out.csv." + dead + "-12x45.part", 0, false},
      {"a symbolic link", ".out.csv." + dead + "-1.part", 1, false},
      {"a file with another name", ".out.csv." + dead + "-2.part", 2, false},
      {"a directory", ".out.csv." + dead + "-3.part", 3, false},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    switch (c.kind) {
      case 0: write_file_bytes(path, "left"); break;
      case 1: ASSERT_EQ(symlink("elsewhere", path.c_str()), 0); break;
      case 2: ASSERT_EQ(link(dir.file("elsewhere").c_str(), path.c_str()), 0); break;
      case 3: ASSERT_EQ(mkdir(path.c_str(), 0700), 0); break;
    }
  }
  // Refused (the output exists), the export still removes them.
  write_file_bytes(dir.file("out.csv"), "old");
  std::string err;
  EXPECT_EQ(run("T.DBF -o out.csv", nullptr, &err), 1);
  EXPECT_EQ(err, "pelmo export: out.csv exists (--force replaces it)\n");
  for (const auto& c : cases) {
    struct stat st {};
    EXPECT_EQ(lstat(dir.file(c.name).c_str(), &st) != 0, c.removed) << c.what;
  }
  EXPECT_EQ(read_file_bytes(dir.file("out.csv")), "old");
  EXPECT_EQ(read_file_bytes(dir.file("elsewhere")), "a file");
}

// SIGTERM, SIGHUP or SIGQUIT in the middle of an export: the temporary file
// is removed, nothing appears under the name, and the export ends by the
// signal.
TEST_F(ExportTest, ATerminatedExportLeavesNothingBehind) {
  ASSERT_EQ(sample_build(dbf.c_str(), sample_generate(200000, 0, SAMPLE_MEMO_SHORT)), 0);
  const std::string before = listing();
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.path.c_str()) != 0) _exit(127);
      execl(PELMO_BIN_DIR "/pelmo", "pelmo", "export", "T.DBF", "--format", "sqlite", "-o", "out.sqlite",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait until the export writes its temporary file, then stop it.
    bool writing = false;
    for (int i = 0; i < 2000 && !writing; ++i) {
      writing = listing() != before;
      if (!writing) usleep(5000);
    }
    EXPECT_TRUE(writing);
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status)) {
      // It ended before the signal came: then its output is whole.
      EXPECT_EQ(WEXITSTATUS(status), 0);
      unlink(dir.file("out.sqlite").c_str());
    } else {
      EXPECT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    EXPECT_EQ(listing(), before);
  }
}

TEST_F(ExportTest, ValuesAreCutAndTrimmedAsTheSeparatedLayouts) {
  struct Case {
    const char* name;
    std::string image;  // 193 bytes
    int field;
    std::string value;  // Shift-JIS, before the UTF-8 conversion
  };
  auto image = [](int at, const std::string& bytes) {
    std::string s(LAYOUT_IMAGE_LENGTH, ' ');
    s.replace(static_cast<size_t>(at), bytes.size(), bytes);
    return s;
  };
  const int a = LAYOUT_FIELD_AT[4].offset, b = LAYOUT_FIELD_AT[5].offset;
  const Case cases[] = {
      {"trailing spaces go, leading stay", image(a, "  x  "), 4, "  x"},
      {"an ideographic space stays", image(a, "x　"), 4, "x　"},
      {"a character cut at the field's end", image(b - 1, "表"), 4, ""},
      {"its second half at the next field's start", image(b - 1, "表y"), 5, " y"},
      {"a zero byte cuts its field", image(a, std::string("ab\0cd", 5)), 4, "ab"},
      {"and empties every later field", image(a, std::string("ab\0cd", 5)).replace(b, 3, "zzz"), 5, ""},
      {"a blank field", image(0, ""), 6, ""},
  };
  static ExportRow row;
  for (const Case& c : cases) {
    std::string record = " " + c.image;
    export_fill_fields(&row, 3, reinterpret_cast<const unsigned char*>(record.data()));
    EXPECT_EQ(std::string(row_value(row, c.field), row_length(row, c.field)),
              sjis_to_utf8(c.value.data(), c.value.size()))
        << c.name;
  }
}

// A failure names what it concerns and why, in the words of the system's
// reason: a missing file, a missing or wrong directory, a full disk; every
// reader says a database that cannot be read in the same words.
TEST_F(ExportTest, FailuresSayWhatAndWhy) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  ASSERT_EQ(sample_build(dir.file("NOMEMO.DBF").c_str(), small_db()), 0);
  unlink(dir.file("NOMEMO.DBT").c_str());
  ASSERT_EQ(mkdir(dir.file("DIR.DBF").c_str(), 0755), 0);
  const struct {
    const char* command;
    int status;
    const char* message;
  } cases[] = {
      {"pelmo export MISSING.DBF --format csv", 2, "pelmo export: MISSING.DBF: cannot be read: no such file\n"},
      {"pelmo check MISSING.DBF", 2, "pelmo check: MISSING.DBF: cannot be read: no such file\n"},
      {"pelmo memo MISSING.DBF 3", 2, "pelmo memo: MISSING.DBF: cannot be read: no such file\n"},
      {"pelmo export NOMEMO.DBF --format csv", 2,
       "pelmo export: NOMEMO.DBT: the memo file cannot be read: no such file (--no-memo exports without it)\n"},
      {"pelmo check NOMEMO.DBF", 2, "pelmo check: NOMEMO.DBT: the memo file cannot be read: no such file\n"},
      {"pelmo show NOMEMO.DBF", 2, "pelmo show: NOMEMO.DBT: the memo file cannot be read: no such file\n"},
      {"pelmo search NOMEMO.DBF x", 2,
       "pelmo search: NOMEMO.DBT: the memo file cannot be read: no such file (--field searches the fields without "
       "it)\n"},
      {"pelmo memo NOMEMO.DBF 3", 2, "pelmo memo: NOMEMO.DBT: the memo file cannot be read: no such file\n"},
      {"pelmo export T.DBF --format csv -o nodir/x.csv", 1,
       "pelmo export: nodir/x.csv: cannot create a file in nodir/: no such directory\n"},
      {"pelmo export T.DBF --format sqlite -o T.DBF/x.sqlite", 1,
       "pelmo export: T.DBF/x.sqlite: cannot create a file in T.DBF/: a part of its path is no directory\n"},
      {"pelmo export T.DBF --format csv -o sub/", 1, "pelmo export: sub/ ends in a slash: give the name of a file\n"},
      {"pelmo show MISSING.DBF", 2, "pelmo show: MISSING.DBF: cannot be read: no such file\n"},
      {"pelmo search MISSING.DBF x", 2, "pelmo search: MISSING.DBF: cannot be read: no such file\n"},
      {"pelmo show DIR.DBF", 2, "pelmo show: DIR.DBF: cannot be read: it is a directory\n"},
      {"pelmo export DIR.DBF --format csv", 2, "pelmo export: DIR.DBF: cannot be read: it is a directory\n"},
      {"pelmo check DIR.DBF", 2, "pelmo check: DIR.DBF: cannot be read: it is a directory\n"},
      {"pelmo memo DIR.DBF 3", 2, "pelmo memo: DIR.DBF: cannot be read: it is a directory\n"},
  };
  for (const auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(run_program(dir.path, c.command, &out, &err), c.status) << c.command;
    EXPECT_EQ(err, c.message) << c.command;
  }
  // A full disk under standard output.
  const std::string cmd =
      "cd '" + dir.path + "' && '" PELMO_BIN_DIR "/pelmo' export T.DBF --format csv -o - >/dev/full 2>err.txt";
  EXPECT_NE(std::system(cmd.c_str()), 0);
  EXPECT_EQ(read_file_bytes(dir.file("err.txt")),
            "pelmo export: standard output: cannot be written: the disk is full\n");
  EXPECT_EQ(listing(), "DIR.DBF NOMEMO.DBF T.DBF T.DBT err.txt ");
}

TEST_F(ExportTest, CommandLineErrors) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  const char* wrong[] = {
      "T.DBF",                                    // no format
      "T.DBF -o list.txt",                        // nor one the name says
      "T.DBF -o -",                               // nor a name at all
      "T.DBF --format xml",                       // unknown format
      "T.DBF --format sqlite -o -",               // SQLite to standard output
      "T.DBF --format jsonl --bom",               // a BOM is for CSV
      "T.DBF --format sqlite --bool",             // so are true and false
      "T.DBF --format jsonl --spreadsheet-safe",  // and the formula guard
      "T.DBF --format csv --colour",              // unknown option
      "--format csv",                             // no database
      "T.DBF T2.DBF --format csv",                // two databases
      "MISSING.DBF --format csv -o x.csv",        // cannot be read
  };
  for (const char* args : wrong) {
    std::string err;
    EXPECT_EQ(run(args, nullptr, &err), 2) << args;
    EXPECT_NE(err.find("pelmo export:"), std::string::npos) << args << ": " << err;
  }
  // Without --format the output's extension names the format, any case.
  const struct {
    const char* out;
    const char* begins;
  } by_name[] = {{"n.csv", "record,stamp,deleted,"}, {"n.JSONL", "{\"record\":"}, {"n.sqlite", "SQLite format 3"}};
  for (const auto& c : by_name) {
    std::string err;
    EXPECT_EQ(run(std::string("T.DBF -o ") + c.out, nullptr, &err), 0) << c.out << ": " << err;
    EXPECT_EQ(read_file_bytes(dir.file(c.out)).rfind(c.begins, 0), 0u) << c.out;
  }
  unlink(dbt.c_str());
  EXPECT_EQ(run("T.DBF --format csv -o x.csv"), 2);
  EXPECT_EQ(run("T.DBF --format csv -o x.csv --no-memo"), 0);
  EXPECT_EQ(read_file_bytes(dir.file("x.csv")).substr(0, 80).find(",memo"), std::string::npos);
}

}  // namespace

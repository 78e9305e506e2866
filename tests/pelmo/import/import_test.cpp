// pelmo import: the round trip with pelmo export in all three formats gives
// back the very bytes; a spreadsheet's CSV makes a new, sound database;
// append keeps what was there; a refused input leaves both files untouched
// and lists every problem of every row.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>

#include "db/layout.h"
#include "pelmo/pelmo_fixture.h"
#include "support/file_bytes.h"
#include "support/show_bytes.h"

namespace {

std::string utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Literals are compiled to Shift-JIS: 表 95h 5Ch, ソ 83h 5Ch (second bytes of
// 5Ch), ① 8740h and ㈱ 878Ah (NEC row 13), 髙 FBFCh (IBM), ﾃｽﾄ half-width.
SampleDb awkward_db() {
  SampleDb db;
  db.captions[0] = "分類";
  db.captions[1] = "   ";  // blank: FIELD_B
  db.captions[4] = "  備考  ";
  add_record(
      db, {"表.TXT", "  123", "26-12-20", "11:30:00", "a,b", "say \"hi\"", "line1; line2", "ソフト", "  lead spaces"},
      "議事録の一行目\r\n二行目 \"quoted\", comma\r\n表示ソフト\r\n");
  add_record(db, {"GONE.TXT", "1", "93-01-01", "00:00:00", "deleted", "", "", "", ""}, "deleted memo", '*');
  add_record(db,
             {"ﾃｽﾄ.DOC", "00042", "94-02-03", "12:00:00", "ﾊﾝｶｸ", "全角　スペース", "①㈱髙", "　先頭の全角空白", "x"},
             "short");
  // Full fields: 12, 5 and 30 bytes, in ASCII and in double-byte characters.
  add_record(db,
             {"ABCDEFGH.TXT", "99999", "95-03-04", "13:00:00", "123456789012345678901234567890",
              "表表表表表表表表表表表表表表表", "ソソソソソソソソソソソソソソソ", "", ""},
             std::string(1500, 'x') + "\r\n" + "表" + std::string(600, 'y'));
  add_record(db, {"EMPTY.DAT"}, "");
  add_record(db, {"SEMI;COLON", "12", "", "", "tab\\here", "", "", "", ""}, "\ttab\r\n\r\n", '*');
  return db;
}

class ImportTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF"), dbt = dir.file("T.DBT");
  std::string copy = dir.file("C.DBF"), copy_memo = dir.file("C.DBT");

  int pelmo(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    std::string o, e;
    return run_program(dir.path, "pelmo " + args, out ? out : &o, err ? err : &e);
  }
  void copy_db() {
    write_file_bytes(copy, read_file_bytes(dbf));
    write_file_bytes(copy_memo, read_file_bytes(dbt));
  }
};

// The table's bytes without the date of last update (header bytes 1 to 3).
std::string undated(std::string table) {
  if (table.size() >= 4) table.replace(1, 3, "...");
  return table;
}

TEST_F(ImportTest, ARoundTripThroughEachFormatGivesBackEveryByte) {
  ASSERT_EQ(sample_build(dbf.c_str(), awkward_db()), 0);
  const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
  // The CSV with --bool too: its marks true and false come back as the flags.
  for (const std::string args : {"csv", "csv --bool", "jsonl", "sqlite"}) {
    SCOPED_TRACE(args);
    const std::string out = "out." + args.substr(0, args.find(' '));
    std::string err;
    ASSERT_EQ(pelmo("export T.DBF --deleted --force --format " + args + " -o " + out, nullptr, &err), 0) << err;
    EXPECT_EQ(err, "") << "no record is reported as one that cannot come back";
    copy_db();
    // A file record of the copy that the import replaces.
    patch(copy, field_at(3, 0), "CHANGED.TXT ");
    std::string said;
    ASSERT_EQ(pelmo("import " + copy + " " + out + " --replace", &said, &err), 0) << err;
    EXPECT_NE(said.find("6 records (2 marked deleted)"), std::string::npos) << said;
    const std::string now = undated(read_file_bytes(copy)), was = undated(table);
    const size_t at = std::mismatch(now.begin(), now.end(), was.begin(), was.end()).first - now.begin();
    EXPECT_EQ(now.size(), was.size());
    EXPECT_EQ(at, now.size()) << "record "
                              << (static_cast<int64_t>(at) - LAYOUT_HEADER_LENGTH) / LAYOUT_RECORD_LENGTH + 1 << ": "
                              << show(now.substr(at < 20 ? 0 : at - 20, 60)) << " instead of "
                              << show(was.substr(at < 20 ? 0 : at - 20, 60));
    EXPECT_EQ(read_file_bytes(copy_memo), memo) << "every text at the block it had";
  }
}

TEST_F(ImportTest, ExportNamesEveryRecordItCannotGiveBackExactly) {
  SampleDb db = awkward_db();
  db.records.resize(1);
  auto add = [&](std::string name, std::string field_a, std::string memo, char flag = ' ') {
    SampleRecord r;
    r.fields[0] = name;
    r.fields[4] = field_a;
    r.memo = memo;
    r.flag = flag;
    db.records.push_back(r);
  };
  add("NEC.TXT", "\x87\x90", "ok");        // record 4: NEC ≒, which comes back as the JIS one
  add("LF.TXT", "", "one\ntwo\r\n");       // record 5: a bare LF in the memo
  add("FLAG.TXT", "", "ok", 'x');          // record 6: a flag neither space nor *
  add("GAP.TXT", "\x85\x40", "ok");        // record 7: a code CP932 has no character for
  add("CRCRLF.TXT", "", "a\r\r\nb");       // record 8: CR before CR LF
  add("CUT.TXT", "", "lone\rCR\r");        // record 9: its lone CRs come back, its FIELD_A is cut below
  add("TAB.TXT", "a\tb", "ok");            // record 10: a control character in a field, which an import refuses
  add("ESC.TXT", "", "tab\t\x1b[31mred");  // record 11: in a memo text only the line ends and tabs come back
  ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
  patch(dbf, field_at(9, 4) + 29, "\x95");  // record 9: a lead byte cut by the end of FIELD_A
  std::string err;
  ASSERT_EQ(pelmo("export T.DBF --format csv -o out.csv", nullptr, &err), 0) << err;
  const char* expected[] = {
      "record 4: FIELD_A holds a byte with no exact UTF-8 form",
      "record 5: the memo text has a line end LF without CR",
      "record 6: its deletion flag is neither a space nor *",
      "record 7: FIELD_A holds a byte with no exact UTF-8 form",
      "record 8: the memo text has a CR before a CR LF",
      "record 9: FIELD_A begins or ends with half a double-byte character",
  };
  for (const char* e : expected)
    EXPECT_NE(err.find(std::string("pelmo export: ") + e +
                       "; edited, or imported as a new record, it would not come back as it is"),
              std::string::npos)
        << e << "\n"
        << err;
  for (const char* e : {"record 10: FIELD_A holds the control character \\x09",
                        "record 11: the memo text holds the control character \\x1B"})
    EXPECT_NE(err.find(std::string("pelmo export: ") + e + ", which an import refuses\n"), std::string::npos)
        << e << "\n"
        << err;
  EXPECT_EQ(err.find("record 3:"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 8) << err;
}

TEST_F(ImportTest, NewFromASpreadsheetCsvIsASoundDatabaseThatCompactsWithTheColumnNamesAsCaptions) {
  // As a spreadsheet saves it: a byte order mark, CR LF, a quoted memo with
  // line breaks, an empty cell, columns in an order of its own.
  const std::string csv = "\xEF\xBB\xBF" + utf8(u8"FILENAME,分類,memo,FILESIZE,作者,FIELD_D\r\n") +
                          utf8(u8"README.TXT,説明,\"一行目\r\n二行目, \"\"引用\"\"\",  120,山田,d\r\n") +
                          "B.TXT,,,7,,\r\n" + utf8(u8"表.DOC,ソフト,ﾒﾓ,,髙橋,\r\n");
  write_file_bytes(dir.file("sheet.csv"), csv);
  std::string out, err;
  ASSERT_EQ(pelmo("import " + dbf + " sheet.csv --new", &out, &err), 0) << err;
  EXPECT_NE(out.find("3 records (0 marked deleted)"), std::string::npos) << out;
  EXPECT_EQ(pelmo("check " + dbf, &out, &err), 0) << out << err;
  EXPECT_NE(out.find("sound"), std::string::npos) << out;
  ASSERT_EQ(pelmo("export " + dbf + " --format csv -o -", &out, &err), 0) << err;
  EXPECT_EQ(unstamped(out),
            utf8(u8"record,deleted,FILENAME,FILESIZE,FILEDATE,FILETIME,分類,作者,（Ｃ）,（Ｄ）,（Ｅ）,memo\r\n") +
                utf8(u8"3,,README.TXT,  120,,,説明,山田,,d,,\"一行目\n二行目, \"\"引用\"\"\"\r\n") +
                "4,,B.TXT,    7,,,,,,,,\r\n" + utf8(u8"5,,表.DOC,,,,ソフト,髙橋,,,,ﾒﾓ\r\n"))
      << "a size shorter than its field stands right-aligned";
  // The memo text is stored with CR LF, and every record has one.
  const std::string memo = read_file_bytes(dbt);
  EXPECT_NE(memo.find("\x88\xEA\x8D\x73\x96\xDA\r\n"), std::string::npos) << "一行目 CR LF";
  const std::string table = read_file_bytes(dbf);
  for (int n = 2; n <= 5; ++n) EXPECT_GT(block_of(table, n), 0) << "record " << n;
  EXPECT_EQ(pelmo("compact " + dbf + " " + dir.file("COPY.DBF"), &out, &err), 0) << err;
  EXPECT_EQ(file_count(read_file_bytes(dir.file("COPY.DBF"))), 5u);
  // Once made, the name is taken.
  EXPECT_EQ(pelmo("import " + dbf + " sheet.csv --new", &out, &err), 1);
  EXPECT_NE(err.find("already exists"), std::string::npos) << err;
}

// JSON Lines meets its keys row by row: a caption column that appears on a
// later row takes the next free field all the same.
TEST_F(ImportTest, NewFromJsonLinesTakesTheCaptionsInTheOrderTheKeysAppear) {
  write_file_bytes(dir.file("rows.jsonl"), utf8(u8"{\"FILENAME\":\"A.TXT\",\"FIELD_A\":\"a\",\"作者\":\"山田\"}\n"
                                                u8"{\"FILENAME\":\"B.TXT\",\"分類\":\"ゲーム\",\"FILESIZE\":120}\n"));
  std::string out, err;
  ASSERT_EQ(pelmo("import NEW.DBF rows.jsonl --new", &out, &err), 0) << err;
  ASSERT_EQ(pelmo("export NEW.DBF --format csv -o -", &out, &err), 0) << err;
  EXPECT_EQ(unstamped(out),
            utf8(u8"record,deleted,FILENAME,FILESIZE,FILEDATE,FILETIME,（Ａ）,作者,分類,（Ｄ）,（Ｅ）,memo\r\n"
                 u8"3,,A.TXT,,,,a,山田,,,,\r\n"
                 u8"4,,B.TXT,  120,,,,,ゲーム,,,\r\n"));
  // Six free-field columns are one too many.
  write_file_bytes(dir.file("six.csv"), "a,b,c,d,e,f\n1,2,3,4,5,6\n");
  EXPECT_EQ(pelmo("import SIX.DBF six.csv --new", &out, &err), 1);
  EXPECT_NE(err.find("the column \"f\" names no field, and the five free fields have their columns already"),
            std::string::npos)
      << err;
  EXPECT_NE(access(dir.file("SIX.DBF").c_str(), F_OK), 0);
}

TEST_F(ImportTest, AppendKeepsTheOldRecordsAndTextsByteForByte) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
  write_file_bytes(dir.file("more.jsonl"),
                   utf8(u8"{\"FILENAME\":\"NEW1.TXT\",\"FILESIZE\":5,\"memo\":\"新しい\\nテキスト\"}\n") +
                       "{\"deleted\":true,\"FILENAME\":\"NEW2.TXT\",\"record\":99}\n\n" +
                       utf8(u8"{\"（Ａ）\":\"via caption\",\"FIELD_B\":null}\n"));
  std::string out, err;
  // From standard input, and with the format given; a row's record number
  // (99) places nothing: with --add-new it is a new record.
  ASSERT_EQ(pelmo("import " + dbf + " - --format jsonl --add-new < more.jsonl", &out, &err), 0) << err;
  EXPECT_NE(out.find("appended 3 records (1 marked deleted)"), std::string::npos) << out;
  EXPECT_NE(out.find("the table holds 11 records"), std::string::npos) << out;
  const std::string now = read_file_bytes(dbf), memo_now = read_file_bytes(dbt);
  // Everything but the count, the date and the end mark is as it was.
  EXPECT_EQ(now.substr(8, table.size() - 9), table.substr(8, table.size() - 9));
  EXPECT_EQ(file_count(now), 11u);
  EXPECT_EQ(memo_now.substr(4, memo.size() - 4), memo.substr(4));
  EXPECT_EQ(pelmo("check " + dbf, &out, &err), 0) << out;
  ASSERT_EQ(pelmo("export " + dbf + " --format jsonl --deleted -o -", &out, &err), 0) << err;
  out = unstamped(out);
  EXPECT_NE(out.find(utf8(u8"{\"record\":9,\"deleted\":false,\"FILENAME\":\"NEW1.TXT\",\"FILESIZE\":5,")),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(utf8(u8"\"memo\":\"新しい\\nテキスト\"}")), std::string::npos) << out;
  EXPECT_NE(out.find("{\"record\":10,\"deleted\":true,\"FILENAME\":\"NEW2.TXT\""), std::string::npos) << out;
  EXPECT_NE(out.find(utf8(u8"{\"record\":11,\"deleted\":false,\"FILENAME\":null,\"FILESIZE\":null,\"FILEDATE\":null,"
                          u8"\"FILETIME\":null,\"（Ａ）\":\"via caption\"")),
            std::string::npos)
      << out;
}

// Every kind of problem, each named with its row and column, and the files
// left as they were (bytes and times) in every mode.
TEST_F(ImportTest, ARefusedInputWritesNothingAndListsEveryProblem) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  const std::string csv = utf8(u8"deleted,FILENAME,FILESIZE,FIELD_A,memo\r\n") + ",GOOD.TXT,1,fine,ok\r\n" +  // row 1
                          ",ABCDEFGHIJKLMN,1,,\r\n" +                                                         // row 2
                          utf8(u8",顔😀.TXT,1,,\r\n") +                                                        // row 3
                          "x,A.TXT,1,,\r\n" +                                                                 // row 4
                          ",A.TXT,1\r\n" +                                                                    // row 5
                          ",A.TXT,123456,\"" + std::string("\xE8\xA1", 2) + "\",\r\n" +                       // row 6
                          ",\"A\"B,1,,\r\n" +                                                                 // row 7
                          ",C.TXT,1,\"a\x1b]0;title\x07\",\"tab\tand\r\nlines\n\"\r\n" +                      // row 8
                          ",D.TXT,1,,\"bell\x07\"\r\n" +                                                      // row 9
                          ",\"E\r\nF\",1,,\r\n";                                                              // row 10
  write_file_bytes(dir.file("bad.csv"), csv);
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const char* mode : {"", " --replace", " --dry-run"}) {
    SCOPED_TRACE(mode);
    std::string out, err;
    EXPECT_EQ(pelmo("import " + dbf + " bad.csv" + mode, &out, &err), 1);
    const std::string expected =
        utf8(
            u8"row 2, FILENAME: needs 14 bytes, the field holds 12\n"
            u8"row 3, FILENAME: U+1F600 (😀) has no Shift-JIS form\n"
            u8"row 4, deleted: expected * (deleted) or nothing, true or false (any case), or 1 or 0, found \"x\"\n"
            u8"row 5: has 3 values, the header names 5 columns\n"
            u8"row 6, FILESIZE: needs 6 bytes, the field holds 5\n"
            u8"row 6, FIELD_A: a cut or invalid UTF-8 sequence at byte 1\n"
            u8"row 7: value 2 has text after its closing quote\n"
            u8"row 8, FIELD_A: the control character \\x1B at byte 2\n"
            u8"row 9, memo: the control character \\x07 at byte 5\n"
            u8"row 10, FILENAME: the control character \\x0D at byte 2\n"
            u8"pelmo import: ") +
        dbf + ": nothing imported: 10 problems in bad.csv\n";
    EXPECT_EQ(err, expected);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(same_state(file_state(dbf), table));
    EXPECT_TRUE(same_state(file_state(dbt), memo));
  }
  std::string out, err;
  EXPECT_EQ(pelmo("import " + dir.file("N.DBF") + " bad.csv --new", &out, &err), 1);
  EXPECT_FALSE(access(dir.file("N.DBF").c_str(), F_OK) == 0 || access(dir.file("N.DBT").c_str(), F_OK) == 0);
}

TEST_F(ImportTest, ATableWithoutItsCaptionAndHelpRecordsTakesNoRows) {
  SampleDb db;
  db.help_record = false;  // record 1 alone: a row appended would become record 2
  ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
  write_file_bytes(dir.file("rows.csv"), "FILENAME\nA.TXT\n");
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const char* mode : {"", " --replace"}) {
    SCOPED_TRACE(mode);
    std::string out, err;
    EXPECT_EQ(pelmo("import " + dbf + " rows.csv" + mode, &out, &err), 1);
    EXPECT_EQ(err, "pelmo import: " + dbf + ": holds no caption record and help record (pelmo clear makes them)\n");
    EXPECT_TRUE(same_state(file_state(dbf), table));
    EXPECT_TRUE(same_state(file_state(dbt), memo));
  }
}

TEST_F(ImportTest, ColumnsThatNameNoFieldAreRefusedWithTheNamesMeant) {
  ASSERT_EQ(sample_build(dbf.c_str(), awkward_db()), 0);
  const FileState table = file_state(dbf);
  struct Case {
    const char* file;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"a.csv", "FILENAM,memo\r\nA,b\r\n", "the column \"FILENAM\" names no field; it could be: FILENAME"},
      {"b.csv", utf8(u8"分頼\r\nx\r\n"), utf8(u8"the column \"分頼\" names no field; it could be: 分類")},
      {"c.csv", utf8(u8"FIELD_A,分類\r\nx,y\r\n"), utf8(u8"the columns \"FIELD_A\" and \"分類\" both name 分類")},
      {"d.jsonl", "{\"FILENAME\":\"A\"}\n{\"colour\":\"red\"}\n",
       "row 2: the column \"colour\" names no field; it could be:"},
      {"e.jsonl", "{\"FILENAME\":[1]}\n{\"FILENAME\" \"x\"}\n",
       "row 1, FILENAME: expected text, found a list, object or blob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    write_file_bytes(dir.file(c.file), c.bytes);
    std::string out, err;
    EXPECT_EQ(pelmo("import " + dbf + " " + c.file, &out, &err), 1);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_TRUE(same_state(file_state(dbf), table));
  }
  std::string out, err;
  EXPECT_EQ(pelmo("import " + dbf + " e.jsonl", &out, &err), 1);
  EXPECT_NE(err.find("row 2: a ':' is missing after a name"), std::string::npos) << err;
}

TEST_F(ImportTest, ManyProblemsShowTheFirstFiftyThenACount) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  std::string csv = "FILENAME\n";
  for (int i = 0; i < 60; ++i) csv += "NAME-TOO-LONG-" + std::to_string(i) + "\n";
  write_file_bytes(dir.file("long.csv"), csv);
  std::string out, err;
  EXPECT_EQ(pelmo("import " + dbf + " long.csv", &out, &err), 1);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 52) << err;
  EXPECT_NE(err.find("row 50, FILENAME: needs 16 bytes"), std::string::npos) << err;
  EXPECT_EQ(err.find("row 51,"), std::string::npos) << err;
  EXPECT_NE(
      err.find("... and 10 more problems\npelmo import: " + dbf + ": nothing imported: 60 problems in long.csv\n"),
      std::string::npos)
      << err;
}

TEST_F(ImportTest, ADryRunSaysWhatWouldBeWrittenAndWritesNothing) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  const FileState table = file_state(dbf), memo = file_state(dbt);
  write_file_bytes(dir.file("rows.csv"), "FILENAME,memo\nA.TXT,\"a text\"\nB.TXT,\n");
  std::string out, err;
  ASSERT_EQ(pelmo("import T.DBF rows.csv --replace --drop-missing --dry-run", &out, &err), 0) << err;
  EXPECT_EQ(out,
            "T.DBF: would replace 6 file records (1 marked deleted, 6 memo texts, 795 bytes) by 2 records (0 marked "
            "deleted, 1 memo text, 6 bytes); the table would hold 4 records\n");
  ASSERT_EQ(pelmo("import T.DBF rows.csv --dry-run", &out, &err), 0) << err;
  EXPECT_EQ(out,
            "T.DBF: would append 2 records (0 marked deleted) and their memo texts (1,024 bytes); the table would "
            "hold 10 records\n");
  EXPECT_TRUE(same_state(file_state(dbf), table));
  EXPECT_TRUE(same_state(file_state(dbt), memo));
}

// An export imported back without a mode would put every record beside
// itself: its rows, which carry their record numbers and stamps, are refused
// in every format and both files stay; --add-new appends them as new
// records, as asked, and blank record and stamp cells name no record.
TEST_F(ImportTest, APlainImportOfAnExportIsRefusedAndChangesNothing) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  std::string out, err;
  for (const char* ext : {"csv", "jsonl", "sqlite"})
    ASSERT_EQ(pelmo(std::string("export T.DBF --deleted -o a.") + ext, &out, &err), 0) << err;
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const char* ext : {"csv", "jsonl", "sqlite"}) {
    for (const char* dry : {"", " --dry-run"}) {
      SCOPED_TRACE(std::string(ext) + dry);
      EXPECT_EQ(pelmo(std::string("import T.DBF a.") + ext + dry, &out, &err), 1);
      EXPECT_EQ(err,
                "pelmo import: T.DBF: the input is an export of file records: 6 rows (the first row 1) carry the "
                "record number or stamp of the record it came from\n"
                "pelmo import: T.DBF: nothing imported: give --update to change those records, --replace to make the "
                "rows the file records, or --add-new to append the rows as new records\n");
      EXPECT_EQ(out, "");
      EXPECT_TRUE(same_state(file_state(dbf), table));
      EXPECT_TRUE(same_state(file_state(dbt), memo));
    }
  }
  // One row of an export among new ones is named by its number.
  write_file_bytes(dir.file("one.jsonl"),
                   "{\"FILENAME\":\"N.TXT\"}\n{\"FILENAME\":\"O.TXT\",\"stamp\":\"bbbbbbbb\"}\n"
                   "{\"FILENAME\":\"P.TXT\",\"record\":null}\n");
  EXPECT_EQ(pelmo("import T.DBF one.jsonl", &out, &err), 1);
  EXPECT_NE(err.find("the input is an export of file records: row 2 carries the record number or stamp"),
            std::string::npos)
      << err;
  EXPECT_TRUE(same_state(file_state(dbf), table));
  // Blank record and stamp cells (a spreadsheet's new rows) name no record.
  write_file_bytes(dir.file("blank.csv"), "record,stamp,FILENAME,memo\n,,A.TXT,a\n , ,B.TXT,b\n");
  ASSERT_EQ(pelmo("import T.DBF blank.csv", &out, &err), 0) << err;
  EXPECT_EQ(file_count(read_file_bytes(dbf)), 10u);
  ASSERT_EQ(pelmo("import T.DBF a.csv --add-new", &out, &err), 0) << err;
  EXPECT_EQ(out,
            "T.DBF: appended 6 records (1 marked deleted) and their memo texts (3,584 bytes); the table holds 16 "
            "records\n");
  EXPECT_EQ(pelmo("check T.DBF", &out, &err), 0) << out;
}

TEST_F(ImportTest, RelativeNamesWorkAndAnInputNameMayHaveSpaces) {
  ASSERT_EQ(sample_build(dir.file("MY.DBF").c_str(), small_db()), 0);
  write_file_bytes(dir.file("new rows.csv"), "FILENAME,memo\nA B.TXT,text\n");
  std::string out, err;
  ASSERT_EQ(pelmo("import MY.DBF 'new rows.csv'", &out, &err), 0) << err;
  EXPECT_EQ(
      out,
      "MY.DBF: appended 1 record (0 marked deleted) and their memo texts (512 bytes); the table holds 9 records\n");
  ASSERT_EQ(pelmo("import ./NEW.DBF 'new rows.csv' --new", &out, &err), 0) << err;
  EXPECT_EQ(file_count(read_file_bytes(dir.file("NEW.DBF"))), 3u);
  const std::string memo = read_file_bytes(dir.file("NEW.DBT"));
  EXPECT_EQ(memo.substr(4 * 512), "text\x1A\x1A") << "the header, the help text in blocks 1 to 3, then the text";
}

TEST_F(ImportTest, BadCommandLinesAreRefused) {
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"import", "no database named"},
      {"import T.DBF", "no file to import named"},
      {"import T.DBF rows.txt", "the format cannot be told from the name"},
      {"import T.DBF -", "the format cannot be told from the name"},
      {"import T.DBF - --format sqlite", "an SQLite database cannot come from standard input"},
      {"import T.DBF a.csv --replace --new", "--replace, --new and --update exclude each other"},
      {"import T.DBF a.csv --format xml", "unknown format"},
      {"import T.DBF a.csv --frobnicate", "unknown option"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out, err;
    EXPECT_EQ(pelmo(c.args, &out, &err), 2);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

}  // namespace

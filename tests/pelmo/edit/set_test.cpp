// pelmo set: only the bytes of the fields named change (and the header's
// date); values converted and padded as the field-value conversion gives
// them, refused with the reason when they do not fit; the captions only with
// --captions.
#include <gtest/gtest.h>

#include "pelmo/record_edit_fixture.h"

namespace {

class SetTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF");
  void SetUp() override {
    SampleDb db = small_db();
    db.captions[1] = "分類";
    ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
    age_header(dbf);
  }
  int run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    std::string o, e;
    return run_program(dir.path, "pelmo " + args, out ? out : &o, err ? err : &e);
  }
  // The JSON line pelmo export --deleted gives for record n (its lines are
  // records 3, 4, ... in order).
  std::string exported(const std::string& table, int n) {
    std::string out;
    EXPECT_EQ(run("export " + table + " --format jsonl --deleted -o -", &out), 0);
    size_t start = 0;
    for (int k = 3; k < n && start != std::string::npos; ++k) {
      start = out.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    return start == std::string::npos ? "" : out.substr(start, out.find('\n', start) - start);
  }
};

TEST_F(SetTest, OnlyTheFieldsNamedChangeAndTheCopyKeepsThem) {
  const std::string before = read_file_bytes(dbf);
  // A caption names its field; 表 and ソ end in the byte 5Ch.
  ASSERT_EQ(run("set T.DBF 6 FILENAME=" + u8s(u8"表ソ.TXT") + " '" + u8s(u8" 分類 ") + "=" + u8s(u8"議事録 a") +
                "' FIELD_E= FILESIZE=12K"),
            0);
  const std::string after = read_file_bytes(dbf);
  EXPECT_TRUE(differ_only_in(before, after,
                             {{1, 4}, field_range(6, 0), field_range(6, 1), field_range(6, 5), field_range(6, 8)}));
  EXPECT_EQ(after.substr(1, 3), today_bytes());
  EXPECT_EQ(after.substr(static_cast<size_t>(field_at(6, 0)), 12), "表ソ.TXT    ");
  EXPECT_EQ(after.substr(static_cast<size_t>(field_at(6, 1)), 5), "  12K")
      << "right-aligned, as pelmo add writes a size";
  EXPECT_EQ(after.substr(static_cast<size_t>(field_at(6, 5)), 30), "議事録 a" + std::string(22, ' '));
  EXPECT_EQ(after.substr(static_cast<size_t>(field_at(6, 8)), 30), std::string(30, ' '));
  EXPECT_EQ(after[flag_at(6)], '*') << "the deletion flag stays";
  std::string out;
  EXPECT_EQ(run("check T.DBF", &out), 0) << out;

  // Pelmaint's compacting copy drops record 6 (marked); unmarked, it keeps it.
  ASSERT_EQ(run("unmark T.DBF 6"), 0);
  ASSERT_EQ(run("compact " + dbf + " " + dir.file("C.DBF")), 0);
  const std::string copied = exported("C.DBF", 6);
  EXPECT_NE(copied.find(u8s(u8"\"FILENAME\":\"表ソ.TXT\"")), std::string::npos) << copied;
  EXPECT_NE(copied.find(u8s(u8"\"分類\":\"議事録 a\"")), std::string::npos) << copied;
  EXPECT_NE(copied.find("\"FILESIZE\":\"  12K\""), std::string::npos) << copied;
}

// The status fields are text: a value out of the form pelmo add writes is
// stored as given, with a warning, and a value in it without one.
TEST_F(SetTest, AStatusValueOutOfTheFormIsStoredWithAWarning) {
  std::string out, err;
  ASSERT_EQ(run("set T.DBF 3 FILEDATE=93/01/02 FILETIME=09:05:00 FILESIZE=1,234", &out, &err), 0);
  EXPECT_EQ(err,
            "pelmo set: T.DBF: warning: FILEDATE: \"93/01/02\" is not in the form pelmo add writes (YY-MM-DD); it "
            "is stored as given\n"
            "pelmo set: T.DBF: warning: FILESIZE: \"1,234\" is not in the form pelmo add writes (digits, or digits "
            "and K, M, G or T); it is stored as given\n");
  const std::string after = read_file_bytes(dbf);
  EXPECT_EQ(after.substr(static_cast<size_t>(field_at(3, 1)), 21), "1,23493/01/0209:05:00");
  ASSERT_EQ(run("set T.DBF 3 FILEDATE=93-01-02 FILESIZE=", &out, &err), 0);
  EXPECT_EQ(err, "");
  // Refused for another value, nothing is said of it.
  EXPECT_EQ(run("set T.DBF 3 FILEDATE=1/2/93 FIELD_A=" + std::string(31, 'x'), &out, &err), 1);
  EXPECT_EQ(err.find("warning"), std::string::npos) << err;
}

// FILESIZE stands right-aligned in its five bytes, as pelmo add, pelmo scan
// and the import of a number write a size, whatever the spaces around it.
TEST_F(SetTest, ASizeStandsRightAligned) {
  struct Case {
    std::string value;
    std::string stored;
  } cases[] = {
      {"12K", "  12K"},   {"7", "    7"},   {" 7 ", "    7"}, {"99999", "99999"},
      {"1,234", "1,234"}, {"1 2", "  1 2"}, {"", "     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The field before: left-aligned, as this command once stored a size.
    patch(dbf, field_at(4, 1), "34   ");
    ASSERT_EQ(run("set T.DBF 4 'FILESIZE=" + c.value + "'"), 0);
    EXPECT_EQ(read_file_bytes(dbf).substr(static_cast<size_t>(field_at(4, 1)), 5), c.stored);
  }
  std::string out;
  ASSERT_EQ(run("set T.DBF 4 FILESIZE=34"), 0);
  EXPECT_NE(exported("T.DBF", 4).find("\"FILESIZE\":34,"), std::string::npos) << "a number, as the export reads one";
}

// A size that reads as the stored one, spaces around either aside, keeps
// the field's bytes where they stand, as any other field's value does:
// nothing is written, not even the header's date.  Another size stands
// right-aligned.
TEST_F(SetTest, ASizeThatReadsAsTheStoredOneKeepsItsPlace) {
  struct Case {
    std::string before, value, stored;
  } cases[] = {
      {"534  ", "534", "534  "},   {"534  ", "  534", "534  "}, {"534  ", " 534 ", "534  "},
      {"534  ", "534  ", "534  "}, {" 12K ", "12K", " 12K "},   {"  534", "534  ", "  534"},
      {"534  ", "535", "  535"},   {"534  ", "5 34", " 5 34"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.before + "\" FILESIZE=" + c.value);
    patch(dbf, field_at(4, 1), c.before);
    const std::string before = read_file_bytes(dbf);
    ASSERT_EQ(run("set T.DBF 4 'FILESIZE=" + c.value + "'"), 0);
    const std::string after = read_file_bytes(dbf);
    EXPECT_EQ(after.substr(static_cast<size_t>(field_at(4, 1)), 5), c.stored);
    if (c.stored == c.before) {
      EXPECT_TRUE(after == before) << "nothing written";
    }
  }
}

TEST_F(SetTest, WhatCannotBeSetIsRefusedWithItsReasonAndNothingIsWritten) {
  struct Case {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"3 FILENAME=" + u8s(u8"議事録ファイル.T"), 1,
       "FILENAME: needs 16 bytes, the field holds 12; nothing was written"},
      {"3 FIELD_A=ok FILEDATE=2026-12-20", 1, "FILEDATE: needs 10 bytes, the field holds 8"},
      {"3 FIELD_A=" + u8s(u8"😀"), 1, "U+1F600"},
      {"3 FILENAM=x", 1, "FILENAM: no such field; the fields are named FILENAME"},
      {"3 memo=x", 1, "pelmo memo RECORD --set FILE"},
      {"3 deleted=*", 1, "pelmo mark and pelmo unmark"},
      {"3 FIELD_B=x " + u8s(u8"分類") + "=y", 1, "FIELD_B is named twice"},
      {"3 FIELD_A", 1, "FIELD_A: not FIELD=VALUE"},
      {"1 FIELD_A=x", 1, "record 1 is the caption record (its captions are set with --captions)"},
      {"2 FIELD_A=x", 1, "record 2 is the help record"},
      {"9 FIELD_A=x", 1, "the table counts 8 records, its file records are 3 to 8"},
      {"1 --captions FILENAME=x", 1, "with --captions only the captions of FIELD_A to FIELD_E may be set"},
      {"3 --captions FIELD_A=x", 1, "--captions sets record 1"},
      {"3", 2, "no FIELD=VALUE given"},
      {"x FIELD_A=1", 2, "not a record number"},
  };
  const FileState before = file_state(dbf);
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(run("set T.DBF " + c.args, nullptr, &err), c.status) << c.args;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.args << ": " << err;
  }
  EXPECT_TRUE(same_state(before, file_state(dbf)));
}

TEST_F(SetTest, CaptionsOfRecordOneWithCaptions) {
  const std::string before = read_file_bytes(dbf);
  ASSERT_EQ(run("set T.DBF 1 --captions FIELD_A=" + u8s(u8"種別") + " " + u8s(u8"分類") + "=" + u8s(u8"作者")), 0);
  const std::string after = read_file_bytes(dbf);
  EXPECT_TRUE(differ_only_in(before, after, {{1, 4}, field_range(1, 4), field_range(1, 5)}));
  std::string out;
  ASSERT_EQ(run("export T.DBF --format csv -o -", &out), 0);
  EXPECT_EQ(out.substr(0, out.find('\r')),
            u8s(u8"record,stamp,deleted,FILENAME,FILESIZE,FILEDATE,FILETIME,種別,作者,（Ｃ）,（Ｄ）,（Ｅ）,memo"));
  // The new caption names the field from now on.
  EXPECT_EQ(run("set T.DBF 3 " + u8s(u8"作者") + "=x"), 0);
}

}  // namespace

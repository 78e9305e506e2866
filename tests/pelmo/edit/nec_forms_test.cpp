// New text takes CP932's forms (the IBM extensions from FAh up), and with
// --nec-forms the forms a PC-9801 reads, in every command that writes new
// text: set, add (its file names, --set values and memo text), memo --set
// and --edit, and import in each of its modes.  A value that an update or a
// replace gives back unchanged keeps its stored bytes in either form, and
// an edit (set, memo --set and --edit) keeps the codes of what it leaves
// alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// A record whose texts hold codes that CP932's conversion would not write:
// 髙 as NEC's EEE0h, ≒ as NEC row 13's 8790h.  The edits of it keep them.
class KeptCodesTest : public NecFormsTest {
 protected:
  static constexpr int64_t KEPT = 9;
  const std::string old_memo = "\xEE\xE0\x8B\xB4\r\nabc\r\n\x87\x90\r\n";   // 髙橋 abc ≒
  const std::string old_field = "\xEE\xE0\x8B\xB4" + std::string(26, ' ');  // 髙橋
  void SetUp() override {
    SampleDb db = small_db();
    add_record(db, {"KEPT.TXT", "  100", "26-12-20", "11:30:00", old_field}, old_memo);
    ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
  }
  // memo --edit with an editor that runs the sed script on the text.
  int edit(const std::string& sed, const std::string& option, std::string* err) {
    const std::string editor = dir.file("editor.sh");
    write_file_bytes(editor, "#!/bin/sh\nsed -i '" + sed + "' \"$1\"\n");
    chmod(editor.c_str(), 0755);
    setenv("EDITOR", editor.c_str(), 1);
    unsetenv("VISUAL");
    const int status = run("memo T.DBF 9 --edit" + option, err);
    unsetenv("EDITOR");
    return status;
  }
};

TEST_F(KeptCodesTest, AnEditedMemoTextKeepsTheCodesOfWhatItLeavesAlone) {
  struct Case {
    const char* what;
    std::string sed;  // the edit
    std::string option;
    std::string want;  // the stored text after it; empty: nothing written
  } cases[] = {
      {"an unchanged edit", "", "", ""},
      {"an unchanged edit with --nec-forms", "", " --nec-forms", ""},
      {"another line changed", "s/abc/abd/", "", "\xEE\xE0\x8B\xB4\r\nabd\r\n\x87\x90\r\n"},
      {"the line of the character changed", "1s/$/" + u8s(u8"様") + "/", "",
       "\xEE\xE0\x8B\xB4\x97\x6C\r\nabc\r\n\x87\x90\r\n"},
      {"a new character that the text holds", "$a " + u8s(u8"髙≒"), "", old_memo + "\xEE\xE0\x87\x90\r\n"},
      {"a new character that the text lacks", "$a " + u8s(u8"纊"), "", old_memo + "\xFA\x5C\r\n"},
      {"a new character that the text lacks, with --nec-forms", "$a " + u8s(u8"纊"), " --nec-forms",
       old_memo + "\xED\x40\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const FileState table = file_state(dbf), memo_file = file_state(dbt);
    std::string err;
    ASSERT_EQ(edit(c.sed, c.option, &err), 0) << err;
    if (c.want.empty()) {
      EXPECT_TRUE(same_state(table, file_state(dbf)) && same_state(memo_file, file_state(dbt)));
      EXPECT_NE(err.find("the text is unchanged; nothing was written"), std::string::npos) << err;
    } else {
      EXPECT_EQ(show(memo(KEPT)), show(c.want));
    }
  }
}

TEST_F(KeptCodesTest, AMemoTextSetAsItStandsWritesNothing) {
  std::string out, err;
  ASSERT_EQ(run_program(dir.path, "pelmo memo T.DBF 9", &out, &err), 0) << err;
  write_file_bytes(dir.file("text.txt"), out);
  const FileState table = file_state(dbf), memo_file = file_state(dbt);
  ASSERT_EQ(run("memo T.DBF 9 --set text.txt", &err), 0) << err;
  EXPECT_TRUE(same_state(table, file_state(dbf)) && same_state(memo_file, file_state(dbt)));
  EXPECT_NE(err.find("record 9: the text is unchanged; nothing was written"), std::string::npos) << err;
  // A line more: the old lines keep their codes.
  write_file_bytes(dir.file("text.txt"), read_file_bytes(dir.file("text.txt")) + "more\n");
  ASSERT_EQ(run("memo T.DBF 9 --set text.txt", &err), 0) << err;
  EXPECT_EQ(show(memo(KEPT)), show(old_memo + "more\r\n"));
}

TEST_F(KeptCodesTest, ASetFieldKeepsTheCodesOfWhatItLeavesAlone) {
  struct Case {
    const char* what;
    std::string args;
    std::string want;  // FIELD_A after it; empty: nothing written
  } cases[] = {
      {"the value it holds", "FIELD_A=" + u8s(u8"髙橋"), ""},
      {"the value it holds, with --nec-forms", "--nec-forms FIELD_A=" + u8s(u8"髙橋"), ""},
      {"a longer value", "FIELD_A=" + u8s(u8"髙橋様"), "\xEE\xE0\x8B\xB4\x97\x6C"},
      {"a character the field lacks", "FIELD_A=" + u8s(u8"髙纊"), "\xEE\xE0\xFA\x5C"},
      {"a character the field lacks, with --nec-forms", "--nec-forms FIELD_A=" + u8s(u8"髙纊"), "\xEE\xE0\xED\x40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const FileState table = file_state(dbf);
    std::string err;
    ASSERT_EQ(run("set T.DBF 9 " + c.args, &err), 0) << err;
    if (c.want.empty()) {
      EXPECT_TRUE(same_state(table, file_state(dbf)));
    } else {
      EXPECT_EQ(show(field(KEPT, 4, 30)), show(c.want + std::string(30 - c.want.size(), ' ')));
    }
  }
}

}  // namespace

// pelmo memo: the text printed as UTF-8 with LF; a new text from a file,
// standard input or an editor added at the end of the memo file, with only
// the record's SOURCELIST and the header's date changed in the table, and
// kept by Pelmaint's compacting copy; texts that cannot be stored refused
// with nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/memo.h"
#include "pelmo/record_edit_fixture.h"

namespace {

class MemoTest : public SmallDbTest {
 protected:
  std::string memo_of(const std::string& table, int n) {
    std::string out;
    EXPECT_EQ(run("memo " + table + " " + std::to_string(n), &out), 0);
    return out;
  }
  // The table and memo file after a new text for record n: the table
  // differs from before only in n's SOURCELIST and the header's date, the
  // memo file only from its old end on and in its header; the new text
  // stands at the old next block; check calls the database sound.
  void expect_appended(const std::string& table_before, const std::string& memo_before, int n) {
    const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
    EXPECT_TRUE(differ_only_in(table_before, table, {{1, 4}, field_range(n, LAYOUT_SOURCELIST_FIELD)}));
    EXPECT_EQ(table.substr(1, 3), today_bytes());
    const int32_t old_next = static_cast<int32_t>(le32_at(memo_before, 0));
    EXPECT_EQ(block_of(table, n), old_next);
    EXPECT_EQ(memo.compare(512, memo_before.size() - 513, memo_before, 512, memo_before.size() - 513), 0)
        << "a text before the old end changed";
    std::string out;
    EXPECT_EQ(run("check T.DBF", &out), 0) << out;
  }
};

TEST_F(MemoTest, PrintsTheTextAsUtf8WithLf) {
  SampleDb db = small_db();
  db.records[0].memo = "議事録\r\n二行目\r\nソ\\";
  db.records[2].blank_sourcelist = true;
  ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
  const FileState table = file_state(dbf), memo = file_state(dbt);
  EXPECT_EQ(memo_of("T.DBF", 3), u8s(u8"議事録\n二行目\nソ\\"));
  EXPECT_EQ(memo_of("T.DBF", 4), std::string(700, 'm') + "\nend");
  EXPECT_EQ(memo_of("T.DBF", 5), "") << "a blank SOURCELIST is no text";
  EXPECT_TRUE(same_state(table, file_state(dbf)) && same_state(memo, file_state(dbt))) << "printing wrote";
  std::string err;
  EXPECT_EQ(run("memo T.DBF 2", nullptr, &err), 1);
  EXPECT_NE(err.find("its file records are 3 to 8"), std::string::npos) << err;
}

TEST_F(MemoTest, SetFromAFileAndFromStandardInputAppendsAndPointsTheRecord) {
  write_file_bytes(dir.file("new.txt"), u8s(u8"新しいメモ\n二行目\r\n三行目"));
  std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
  ASSERT_EQ(run("memo T.DBF 4 --set new.txt"), 0);
  expect_appended(table, memo, 4);
  // Stored as Shift-JIS with CR LF, read back as written.
  const std::string now = read_file_bytes(dbt);
  const size_t at = static_cast<size_t>(block_of(read_file_bytes(dbf), 4)) * 512;
  EXPECT_EQ(now.substr(at), "新しいメモ\r\n二行目\r\n三行目\x1A\x1A");
  EXPECT_EQ(memo_of("T.DBF", 4), u8s(u8"新しいメモ\n二行目\n三行目"));

  // Record 6 is marked as deleted: its flag stays.  An empty text is one 1Ah.
  table = read_file_bytes(dbf);
  memo = read_file_bytes(dbt);
  ASSERT_EQ(run("memo T.DBF 6 --set - </dev/null"), 0);
  expect_appended(table, memo, 6);
  EXPECT_EQ(read_file_bytes(dbf)[flag_at(6)], '*');
  EXPECT_EQ(memo_of("T.DBF", 6), "");
  EXPECT_EQ(read_file_bytes(dbt).size() % 512, 2u) << "an empty text and the end mark";

  // Pelmaint's compacting copy keeps the new texts (record 6 is dropped).
  ASSERT_EQ(run("compact " + dbf + " " + dir.file("C.DBF")), 0);
  EXPECT_EQ(memo_of("C.DBF", 4), u8s(u8"新しいメモ\n二行目\n三行目"));
  EXPECT_EQ(memo_of("C.DBF", 3), "memo of record 3\n");
}

// An empty text given for a record whose text is empty, or whose SOURCELIST
// is blank (which reads as an empty text), is no change: nothing is
// written, as for any other text that comes out as the stored one.
TEST_F(MemoTest, AnEmptyTextOverAnEmptyOneWritesNothing) {
  SampleDb db = small_db();
  db.records[0].memo = "";
  db.records[2].blank_sourcelist = true;
  ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
  ASSERT_GT(block_of(read_file_bytes(dbf), 3), 0) << "record 3 points at an empty text";
  write_file_bytes(dir.file("empty.txt"), "");
  write_file_bytes(dir.file("mark.txt"), "\xEF\xBB\xBF");
  std::string out;
  ASSERT_EQ(run("show T.DBF 5", &out), 0);
  EXPECT_NE(out.find("memo: (empty)"), std::string::npos) << out;
  struct Case {
    int record;
    const char* from;
  } cases[] = {
      {3, "empty.txt"}, {3, "- </dev/null"}, {3, "mark.txt"},
      {5, "empty.txt"}, {5, "- </dev/null"}, {5, "mark.txt"},
  };
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.record) + " " + c.from);
    std::string err;
    EXPECT_EQ(run("memo T.DBF " + std::to_string(c.record) + " --set " + c.from, nullptr, &err), 0);
    EXPECT_NE(err.find("record " + std::to_string(c.record) + ": the text is unchanged; nothing was written"),
              std::string::npos)
        << err;
    EXPECT_TRUE(same_state(table, file_state(dbf)) && same_state(memo, file_state(dbt)));
  }
}

TEST_F(MemoTest, ATextThatCannotBeStoredIsRefusedWithItsLineAndNothingIsWritten) {
  struct Case {
    std::string text;
    const char* says;
  } cases[] = {
      {u8s(u8"一行目\n二行目 😀\n"), "line 2, column 5"},
      {"ok\n\x1A"
       "after\n",
       "line 2, column 1: the byte 1Ah"},
      {"bad \xFF utf-8", "line 1, column 5"},
  };
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const Case& c : cases) {
    write_file_bytes(dir.file("bad.txt"), c.text);
    std::string err;
    EXPECT_EQ(run("memo T.DBF 3 --set bad.txt", nullptr, &err), 1);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
  std::string err;
  EXPECT_EQ(run("memo T.DBF 3 --set missing.txt", nullptr, &err), 1);
  EXPECT_NE(err.find("missing.txt: cannot be read"), std::string::npos) << err;
  EXPECT_EQ(run("memo T.DBF 9 --set - </dev/null", nullptr, &err), 1);
  EXPECT_NE(err.find("the table counts 8 records"), std::string::npos) << err;
  EXPECT_TRUE(same_state(table, file_state(dbf)) && same_state(memo, file_state(dbt)));
}

// The editor named by the environment for the runs of one test.
struct EditorEnv {
  EditorEnv(const char* visual, const char* editor) {
    set("VISUAL", visual);
    set("EDITOR", editor);
  }
  ~EditorEnv() {
    unsetenv("VISUAL");
    unsetenv("EDITOR");
  }
  static void set(const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
};

TEST_F(MemoTest, EditWithAnEditorThatChangesTheTextAndWithOneThatDoesNot) {
  const std::string changes = dir.file("changes.sh"), fails = dir.file("fails.sh");
  // The editor sees the text in UTF-8 with LF and changes its first line.
  write_file_bytes(changes, "#!/bin/sh\nsed -i 's/^memo of/edited memo of/; s/$/ " + u8s(u8"追記") + "/' \"$1\"\n");
  write_file_bytes(fails, "#!/bin/sh\necho x >> \"$1\"\nexit 3\n");
  chmod(changes.c_str(), 0755);
  chmod(fails.c_str(), 0755);
  {
    // $VISUAL comes before $EDITOR.
    EditorEnv env(changes.c_str(), "false");
    const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
    ASSERT_EQ(run("memo T.DBF 5 --edit"), 0);
    expect_appended(table, memo, 5);
    EXPECT_EQ(memo_of("T.DBF", 5), u8s(u8"edited memo of record 5 追記\n"));
  }
  struct Case {
    const char* visual;
    const char* editor;
    int status;
    const char* says;
  } unchanged[] = {
      {nullptr, "true", 0, "the text is unchanged; nothing was written"},
      {"", "cat", 0, "the text is unchanged"},  // an empty VISUAL counts as unset
      {nullptr, fails.c_str(), 1, "ended with status 3; nothing was written"},
      {"/nonexistent/editor", nullptr, 1, "ended with status 127"},
  };
  // An editor during which another command changes the record: nothing is
  // written over that change, and the edited text is kept for the user.
  const std::string meanwhile = dir.file("meanwhile.sh");
  write_file_bytes(meanwhile,
                   "#!/bin/sh\necho more >> \"$1\"\n" PELMO_BIN_DIR "/pelmo set T.DBF 5 FIELD_B=meanwhile\n");
  chmod(meanwhile.c_str(), 0755);
  {
    EditorEnv env(nullptr, meanwhile.c_str());
    std::string err;
    const std::string memo_before = read_file_bytes(dbt);
    EXPECT_EQ(run("memo T.DBF 5 --edit", nullptr, &err), 1);
    EXPECT_NE(err.find("record 5 was changed while the text was edited; nothing was written"), std::string::npos)
        << err;
    const size_t kept = err.find("the edited text is kept in ");
    ASSERT_NE(kept, std::string::npos) << err;
    std::string temp = err.substr(kept + 27);
    temp = temp.substr(0, temp.find('\n'));
    EXPECT_EQ(read_file_bytes(temp), u8s(u8"edited memo of record 5 追記\nmore\n"));
    unlink(temp.c_str());
    EXPECT_EQ(read_file_bytes(dbt), memo_before);
  }
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const Case& c : unchanged) {
    EditorEnv env(c.visual, c.editor);
    std::string err;
    EXPECT_EQ(run("memo T.DBF 5 --edit </dev/null", nullptr, &err), c.status) << c.editor;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
  EXPECT_TRUE(same_state(table, file_state(dbf)) && same_state(memo, file_state(dbt)));
}

// An editor that ends the last line on save (vi's default) gives a text
// without a final line end back with one: that text, and the same given
// to --set, is unchanged and writes nothing.  Where the old text ends with
// a line end, or more than one is added, the text changed.
TEST_F(MemoTest, AFinalLineEndAddedWhereTheTextHadNoneIsNoChange) {
  // Record 4's text ends without a line end, record 3's with one.
  const std::string four = std::string(700, 'm') + "\nend", three = "memo of record 3\n";
  struct Case {
    const char* what;
    int record;
    std::string how;    // --edit with an editor that adds these bytes, or --set FILE
    std::string added;  // after the text as printed
    bool written;
  } cases[] = {
      {"an editor adds LF", 4, "--edit", "\n", false},
      {"an editor adds CR LF", 4, "--edit", "\r\n", false},
      {"a file with LF added", 4, "--set", "\n", false},
      {"a file with CR LF added", 4, "--set", "\r\n", false},
      {"an editor adds LF after a line end", 3, "--edit", "\n", true},
      {"an editor adds two LF", 4, "--edit", "\n\n", true},
      {"a file with two LF added", 4, "--set", "\n\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
    age_header(dbf);
    const std::string old_text = c.record == 4 ? four : three;
    ASSERT_EQ(memo_of("T.DBF", c.record), old_text);
    const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
    const std::string n = std::to_string(c.record);
    std::string err;
    if (c.how == "--edit") {
      const std::string editor = dir.file("adds.sh");
      std::string octal;
      for (char ch : c.added) octal += ch == '\n' ? "\\n" : "\\r";
      write_file_bytes(editor, "#!/bin/sh\nprintf '" + octal + "' >> \"$1\"\n");
      chmod(editor.c_str(), 0755);
      EditorEnv env(editor.c_str(), nullptr);
      ASSERT_EQ(run("memo T.DBF " + n + " --edit", nullptr, &err), 0) << err;
    } else {
      write_file_bytes(dir.file("given.txt"), old_text + c.added);
      ASSERT_EQ(run("memo T.DBF " + n + " --set given.txt", nullptr, &err), 0) << err;
    }
    if (c.written) {
      expect_appended(table, memo, c.record);
      EXPECT_EQ(memo_of("T.DBF", c.record), old_text + (c.added == "\r\n" ? "\n" : c.added));
    } else {
      EXPECT_NE(err.find("record " + n + ": the text is unchanged; nothing was written"), std::string::npos) << err;
      EXPECT_EQ(read_file_bytes(dbf), table);
      EXPECT_EQ(read_file_bytes(dbt), memo);
    }
  }
}

}  // namespace

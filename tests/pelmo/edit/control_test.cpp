// No control character gets into a field: add (from a file's name or a
// value), set (a field or a caption) and memo --set refuse a line end, a
// tab, an escape or DEL in a field with the byte shown as \xNN, and write
// nothing; a memo text keeps its line ends and tabs and refuses the rest.
// And memo --edit reads back only the regular file it made: a link or a
// FIFO put at its name is refused, never followed or waited for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/charset.h"
#include "pelmo/record_edit_fixture.h"

namespace {

class ControlTest : public SmallDbTest {};

// A shell word that gives these bytes (dash's printf, as system() runs it).
std::string bytes_word(const std::string& printf_format) { return "\"$(printf '" + printf_format + "')\""; }

TEST_F(ControlTest, AddAndSetRefuseAControlCharacterInAFieldAndWriteNothing) {
  // A file whose name sets the terminal's title, and one with a line end.
  write_file_bytes(dir.file("a\x1b]0;owned\x07.txt"), "x");
  write_file_bytes(dir.file("b\nc.txt"), "x");
  struct Case {
    std::string args;
    std::string says;
  } cases[] = {
      {"add T.DBF a*.txt", "its name holds the control character \\x1B at byte 2 (give one with --set FILENAME=NAME)"},
      {"add T.DBF b*.txt", "its name holds the control character \\x0A at byte 2"},
      {"add T.DBF --set FILENAME=" + bytes_word("X\\tY"), "FILENAME: the control character \\x09 at byte 2"},
      {"add T.DBF --set FILENAME=OK.TXT --set FIELD_A=" + bytes_word("a\\rb"), "FIELD_A: the control character \\x0D"},
      {"set T.DBF 3 FIELD_B=" + bytes_word("del\\177"),
       "FIELD_B: the control character \\x7F at byte 4; nothing was written"},
      {"set T.DBF 3 FILENAME=" + bytes_word("\\033[2J"), "FILENAME: the control character \\x1B at byte 1"},
      {"set T.DBF 1 --captions FIELD_A=" + bytes_word("cap\\007"), "the control character \\x07 at byte 4"},
  };
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out, err;
    EXPECT_EQ(run(c.args, &out, &err), 1) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(out, "") << "no line printed for a record";
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << "the escape itself reached standard error";
  }
  EXPECT_TRUE(same_state(table, file_state(dbf)) && same_state(memo, file_state(dbt)));
  // A name given for the file stands in for its own.
  std::string out, err;
  ASSERT_EQ(run("add T.DBF a*.txt --set FILENAME=TITLE.TXT", &out, &err), 0) << err;
  EXPECT_EQ(out, "9\tTITLE.TXT\n");
}

TEST_F(ControlTest, AMemoTextKeepsItsLineEndsAndTabsAndRefusesOtherControls) {
  write_file_bytes(dir.file("ok.txt"), "col1\tcol2\r\nline2\nlone\rCR\n");
  std::string out, err;
  ASSERT_EQ(run("memo T.DBF 3 --set ok.txt", nullptr, &err), 0) << err;
  ASSERT_EQ(run("memo T.DBF 3", &out), 0);
  EXPECT_EQ(out, "col1\tcol2\nline2\nlone\rCR\n");
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const std::string& text : {std::string("red \x1b[31m text\n"), std::string("form\ffeed\n"),
                                  std::string("nul \0 byte", 10), std::string("bell\x07")}) {
    SCOPED_TRACE(text);
    write_file_bytes(dir.file("bad.txt"), text);
    EXPECT_EQ(run("memo T.DBF 3 --set bad.txt", nullptr, &err), 1);
    EXPECT_NE(err.find("line 1, column "), std::string::npos) << err;
    EXPECT_NE(err.find(": the control character \\x"), std::string::npos) << err;
    EXPECT_EQ(run("add T.DBF --set FILENAME=M.TXT --memo-from bad.txt", nullptr, &err), 1);
    EXPECT_NE(err.find(": the control character \\x"), std::string::npos) << err;
  }
  EXPECT_TRUE(same_state(table, file_state(dbf)) && same_state(memo, file_state(dbt)));
}

// True when s holds a C1 control (U+0080 to U+009F) as UTF-8, or a byte
// 80h to 9Fh that no UTF-8 lead byte comes before: what a terminal that
// reads 8-bit codes acts on.
bool holds_c1(const std::string& s) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    const size_t len = utf8_decode(u + i, s.size() - i, &cp);
    if (len == 0 ? u[i] >= 0x80 && u[i] <= 0x9F : cp >= 0x80 && cp <= 0x9F) return true;
    i += len > 0 ? len : 1;
  }
  return false;
}

// A C1 control in a name (CSI, U+009B, begins an escape sequence as ESC [
// does) never reaches standard error as its bytes: the name and the
// character are shown as \xC2\x9B, by add (a file's name), set and import.
TEST_F(ControlTest, AC1ControlInANameIsShownAsItsEscapeInEveryMessage) {
  write_file_bytes(dir.file("X\xC2\x9B"
                            "2J.TXT"),
                   "x");
  write_file_bytes(dir.file("c1.jsonl"), "{\"FILENAME\":\"A\\u009b.TXT\"}\n");
  write_file_bytes(dir.file("c1.csv"), "FILENAME,FIELD_A\nA.TXT,\xC2\x85next\n");
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"add T.DBF X*.TXT",
       "pelmo add: X\\xC2\\x9B2J.TXT: its name U+009B has no Shift-JIS form (give one with --set "
       "FILENAME=NAME)\n"},
      {"add T.DBF --set FILENAME=" + bytes_word("\\302\\233"), "FILENAME: U+009B has no Shift-JIS form"},
      {"set T.DBF 3 FIELD_C=" + bytes_word("\\302\\205"), "FIELD_C: U+0085 has no Shift-JIS form"},
      {"import T.DBF c1.jsonl", "row 1, FILENAME: U+009B has no Shift-JIS form\n"},
      {"import T.DBF c1.csv", "row 1, FIELD_A: U+0085 has no Shift-JIS form\n"},
  };
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out, err;
    EXPECT_EQ(run(c.args, &out, &err), 1) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_FALSE(holds_c1(err)) << err;
  }
  EXPECT_TRUE(same_state(table, file_state(dbf)) && same_state(memo, file_state(dbt)));
}

// The editor named by the environment for the runs of one test.
struct VisualEnv {
  explicit VisualEnv(const std::string& editor) { setenv("VISUAL", editor.c_str(), 1); }
  ~VisualEnv() { unsetenv("VISUAL"); }
};

TEST_F(ControlTest, EditReadsBackOnlyTheRegularFileItMade) {
  // What another program may put at the temporary file's name while the
  // editor runs: a link to a file of the user's, a FIFO nobody writes, a
  // directory.
  write_file_bytes(dir.file("secret"), "the user's private file\n");
  struct Case {
    const char* what;
    std::string put;
  } cases[] = {
      {"a symbolic link", "ln -s '" + dir.file("secret") + "' \"$1\""},
      {"a FIFO", "mkfifo \"$1\""},
      {"a directory", "mkdir \"$1\""},
  };
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string editor = dir.file("editor.sh");
    write_file_bytes(editor, "#!/bin/sh\nrm -f \"$1\"\n" + c.put + "\necho \"$1\" > '" + dir.file("temp-name") + "'\n");
    ASSERT_EQ(chmod(editor.c_str(), 0755), 0);
    VisualEnv env(editor);
    std::string err;
    EXPECT_EQ(run("memo T.DBF 4 --edit", nullptr, &err), 1) << err;
    EXPECT_NE(err.find("the edited text cannot be read back: it is no regular file"), std::string::npos) << err;
    std::string temp = read_file_bytes(dir.file("temp-name"));
    temp = temp.substr(0, temp.find('\n'));
    EXPECT_TRUE(same_state(table, file_state(dbf)) && same_state(memo, file_state(dbt)));
    EXPECT_EQ(read_file_bytes(dir.file("secret")), "the user's private file\n");
    rmdir(temp.c_str());
    unlink(temp.c_str());
  }
}

}  // namespace

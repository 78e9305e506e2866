// The converter's failures A to L: exit status, the console bytes in order
// (colours, message, usage text) on standard output and standard error, and
// what is left on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/out_stream.h"
#include "cvt_fixture.h"
#include "host/fault.h"
#include "host/version.h"
#include "support/temp_dir.h"

namespace {

std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += "[" + a + "]";
  return s;
}

class CvtFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    fault_reset();
    table = dir.file("PELMO.DBF");
    out = dir.file("OUT.TXT");
    ASSERT_TRUE(build_pelmora(table, {{' ', record_text({"A.TXT", "100"})}, {' ', record_text({"B.TXT", "200"})}}));
    table_bytes = read_file_bytes(table);
  }
  void TearDown() override { fault_reset(); }

  TempDir dir;
  std::string table, out, table_bytes;
};

const std::string MSG_ARGS = "書式が間違っています\r\n";

TEST_F(CvtFailure, WrongArgumentCountGivesUsageAndTouchesNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {table},
      {table, out},
      {table, out, "SDF", "X"},
  };
  for (const auto& args : cases) {
    CvtOutcome r = run_cvt(args);
    EXPECT_EQ(r.status, 1) << joined(args);
    EXPECT_EQ(r.console, ESC_NORMAL) << joined(args);
    EXPECT_EQ(r.error, ESC_RED + MSG_ARGS + usage_text()) << joined(args);
    EXPECT_FALSE(std::filesystem::exists(out)) << joined(args);
  }
}

TEST_F(CvtFailure, SameNamesAreRefusedCaseSensitively) {
  CvtOutcome r = run_cvt({table, table, "SDF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, ESC_NORMAL);
  EXPECT_EQ(r.error, ESC_RED + "入・出力ファイル名称が同名です\r\n" + usage_text());

  // Another spelling of the same file passes the name test and meets the
  // existence test instead.
  std::string other = dir.path + "/./PELMO.DBF";
  r = run_cvt({table, other, "SDF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, ESC_NORMAL);
  EXPECT_EQ(r.error, ESC_RED + "出力ファイル " + other + " がすでに存在します\r\n" + usage_text());
  EXPECT_EQ(read_file_bytes(table), table_bytes);
}

TEST_F(CvtFailure, TableThatCannotBeOpened) {
  const std::vector<std::string> names = {dir.file("MISSING.DBF"), dir.path};
  for (const auto& name : names) {
    CvtOutcome r = run_cvt({name, out, "SDF"});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.console, ESC_NORMAL) << name;
    EXPECT_EQ(r.error, ESC_RED + "ファイル " + name + " がオープンできません\r\n" + usage_text()) << name;
    EXPECT_FALSE(std::filesystem::exists(out)) << name;
  }
}

TEST_F(CvtFailure, NamesInMessagesAreShownInShiftJis) {
  struct Case {
    std::string typed;  // as the shell passes it (UTF-8)
    std::string shown;  // inside the Shift-JIS message
  };
  const std::u8string utf8 = u8"/データ.DBF";
  const Case cases[] = {
      {dir.path + std::string(utf8.begin(), utf8.end()), dir.path + "/データ.DBF"},
      {dir.path + "/\xff.DBF", dir.path + "/\xff.DBF"},  // not UTF-8: the bytes as given
  };
  for (const Case& c : cases) {
    CvtOutcome r = run_cvt({c.typed, out, "SDF"});
    EXPECT_EQ(r.status, 1) << c.typed;
    EXPECT_EQ(r.console, ESC_NORMAL) << c.typed;
    EXPECT_EQ(r.error, ESC_RED + "ファイル " + c.shown + " がオープンできません\r\n" + usage_text()) << c.typed;
  }
}

TEST_F(CvtFailure, ExistingOutputIsLeftByteForByte) {
  const std::string old = std::string("keep\r\nme\n\x1a", 10);
  write_file_bytes(out, old);
  CvtOutcome r = run_cvt({table, out, "SDF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, ESC_NORMAL);
  EXPECT_EQ(r.error, ESC_RED + "出力ファイル " + out + " がすでに存在します\r\n" + usage_text());
  EXPECT_EQ(read_file_bytes(out), old);
  EXPECT_EQ(read_file_bytes(table), table_bytes);
}

TEST_F(CvtFailure, LongOutputNamesAreShownWhole) {
  // A path far beyond 256 bytes, both for an existing file and for one that
  // cannot be created.
  std::string deep = dir.path;
  for (int i = 0; i < 6; ++i) deep += "/" + std::string(60, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  std::string existing = deep + "/EXISTS.TXT";
  write_file_bytes(existing, "x");
  std::string unreachable = deep + "/nodir/NEW.TXT";
  ASSERT_GT(existing.size(), 380u);

  CvtOutcome r = run_cvt({table, existing, "SDF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, ESC_NORMAL);
  EXPECT_EQ(r.error, ESC_RED + "出力ファイル " + existing + " がすでに存在します\r\n" + usage_text());

  r = run_cvt({table, unreachable, "SDF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, ESC_NORMAL);
  EXPECT_EQ(r.error, ESC_RED + "書き出しファイル " + unreachable + " がオープン出来ません\r\n" + usage_text());
}

TEST_F(CvtFailure, OutputThatCannotBeCreatedIsNeverOverwritten) {
  // A name that holds anything exists, a symbolic link to nowhere and a FIFO
  // included; neither is opened (a FIFO would wait for a writer).
  std::string target = dir.file("target.txt");
  std::string link = dir.file("LINK.TXT");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  std::string fifo = dir.file("FIFO.TXT");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {link, fifo}) {
    CvtOutcome r = run_cvt({table, name, "SDF"});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.console, ESC_NORMAL) << name;
    EXPECT_EQ(r.error, ESC_RED + "出力ファイル " + name + " がすでに存在します\r\n" + usage_text()) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));

  // A failing create (the second open: table, create).
  fault_arm(FAULT_OPEN, 2);
  CvtOutcome r;
  r = run_cvt({table, out, "SDF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, ESC_NORMAL);
  EXPECT_EQ(r.error, ESC_RED + "書き出しファイル " + out + " がオープン出来ません\r\n" + usage_text());
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CvtFailure, TableThatIsNoRegularFileIsRefusedAtOnce) {
  // A FIFO without a writer: the open does not wait for one.
  std::string fifo = dir.file("FIFO.DBF");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {fifo, dir.path}) {
    CvtOutcome r = run_cvt({name, out, "SDF"});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.error, ESC_RED + "ファイル " + name + " がオープンできません\r\n" + usage_text()) << name;
    EXPECT_FALSE(std::filesystem::exists(out)) << name;
  }
}

TEST_F(CvtFailure, UnknownOptionRemovesTheEmptyOutputItMade) {
  const std::vector<std::string> options = {"Sdf", "BLANKS", "delim", "SDFX", "DEL", "", "Delimited", "ＳＤＦ"};
  for (const auto& option : options) {
    std::filesystem::remove(out);
    CvtOutcome r = run_cvt({table, out, option});
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(r.console, ESC_NORMAL) << option;
    EXPECT_EQ(r.error, usage_text()) << option;
    EXPECT_FALSE(std::filesystem::exists(out)) << option;
  }
}

TEST_F(CvtFailure, NotAPelmoraTable) {
  std::string other = dir.file("OTHER.DBF");
  ASSERT_TRUE(build_other_table(other, 5));
  CvtOutcome r = run_cvt({other, out, "SDF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, ESC_NORMAL);
  EXPECT_EQ(r.error, other + " のレコード構造が読めません\r\n");
  EXPECT_FALSE(std::filesystem::exists(out));
  // The corrected retry is not refused for an output left behind.
  EXPECT_EQ(run_cvt({table, out, "SDF"}).status, 0);
}

TEST_F(CvtFailure, TooFewRecords) {
  std::string two = dir.file("TWO.DBF");
  ASSERT_TRUE(build_pelmora(two, {}));
  CvtOutcome r = run_cvt({two, out, "BLANK"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console, ESC_NORMAL);
  EXPECT_EQ(r.error, two + " には　レコードがありません\r\n");
  EXPECT_NE(r.error.find("\x82\xC9\x82\xCD\x81\x40"), std::string::npos);  // one ideographic space
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CvtFailure, FailedReadStopsTheExport) {
  // Reads: the header in db_open, then the records at once.  A read that
  // fails gives no line; one that ends early gives its whole records first.
  struct Case {
    FaultKind kind;
    int lines_before;
  };
  const Case cases[] = {{FAULT_ERROR, 0}, {FAULT_SHORT, 1}};
  for (const Case& c : cases) {
    std::filesystem::remove(out);
    fault_reset();
    fault_arm(FAULT_READ, 2, c.kind);
    CvtOutcome r = run_cvt({table, out, "BLANK"});
    EXPECT_EQ(r.status, 1) << c.kind;
    std::string lines = c.lines_before ? "A.TXT 100       \r\n" : "";
    EXPECT_EQ(r.console, ESC_NORMAL + ESC_CYAN + lines) << c.kind;
    EXPECT_EQ(r.error, "ファイルエラー\r\n") << c.kind;
    EXPECT_EQ(read_file_bytes(out), lines) << c.kind;  // no end-of-file byte
  }
}

TEST_F(CvtFailure, FailedTableClose) {
  fault_arm(FAULT_CLOSE, 1);
  CvtOutcome r = run_cvt({table, out, "BLANK"});
  EXPECT_EQ(r.status, 1);
  const std::string lines = "A.TXT 100       \r\nB.TXT 200       \r\n";
  EXPECT_EQ(r.console, ESC_NORMAL + ESC_CYAN + lines);
  EXPECT_EQ(r.error, table + " をクローズ出来ません\r\n");
  EXPECT_EQ(read_file_bytes(out), lines);
}

TEST_F(CvtFailure, OutputThatDidNotReachTheFileNeverSucceeds) {
  struct Case {
    const char* what;
    FaultOp op;
    int nth;
    FaultKind kind;
  };
  const Case cases[] = {
      {"write fails", FAULT_WRITE, 1, FAULT_ERROR},
      {"write is short", FAULT_WRITE, 1, FAULT_SHORT},
      {"output close fails", FAULT_CLOSE, 2, FAULT_ERROR},
  };
  const std::string lines = "A.TXT 100       \r\nB.TXT 200       \r\n";
  for (const Case& c : cases) {
    std::filesystem::remove(out);
    fault_reset();
    fault_arm(c.op, c.nth, c.kind);
    CvtOutcome r = run_cvt({table, out, "BLANK"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.console, ESC_NORMAL + ESC_CYAN + lines) << c.what;
    EXPECT_EQ(r.error, ESC_RED + "ファイル書き込みエラー\r\n" + usage_text()) << c.what;
    EXPECT_EQ(read_file_bytes(table), table_bytes) << c.what;
  }
}

TEST_F(CvtFailure, WriteFailingInTheMiddleOfALargeExport) {
  // Lines for more than two stream buffers (185 bytes each in the file).
  const size_t count = 2 * OUT_STREAM_BUFFER / 185 + 100;
  std::vector<FixtureRecord> many(count, FixtureRecord{' ', record_text({"F.TXT", "1", "2024", "12:00", "text"})});
  std::string big = dir.file("BIG.DBF");
  ASSERT_TRUE(build_pelmora(big, many));
  fault_arm(FAULT_WRITE, 2);  // a buffer flush made while records are still read
  CvtOutcome r = run_cvt({big, out, "SDF"});
  EXPECT_EQ(r.status, 1);
  const std::string tail = ESC_RED + "ファイル書き込みエラー\r\n" + usage_text();
  EXPECT_EQ(r.error, tail);
  EXPECT_EQ(r.console.find("変換しました"), std::string::npos);
  // Nothing was written past the failed piece.
  EXPECT_LT(read_file_bytes(out).size(), count * 185u);
}

TEST_F(CvtFailure, FirstFailedWriteStopsTheExport) {
  // SDF lines take 185 bytes in the file.  The stream buffer takes whole
  // lines; when the next might not fit, the lines in it are echoed and
  // written, and that is the first write.
  constexpr size_t FILE_LINE = 185;
  // More lines than one buffer takes, so that the first write is made while
  // records are still to come.
  std::vector<FixtureRecord> many(OUT_STREAM_BUFFER / FILE_LINE + 500,
                                  FixtureRecord{' ', record_text({"F.TXT", "1", "2024", "12:00", "text"})});
  std::string big = dir.file("BIG.DBF");
  ASSERT_TRUE(build_pelmora(big, many));
  struct Case {
    const char* what;
    FaultKind kind;
    size_t file_part;  // what reached the file, in halves of the first write
  };
  const Case cases[] = {
      {"write fails", FAULT_ERROR, 0},
      {"write is short", FAULT_SHORT, 1},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(out);
    fault_reset();
    fault_arm(FAULT_WRITE, 1, c.kind);
    CvtOutcome r = run_cvt({big, out, "SDF"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.error, ESC_RED + "ファイル書き込みエラー\r\n" + usage_text()) << c.what;
    // The echo ends with the last line of the failed write: no later line
    // is echoed or reaches the file.
    size_t echoed = 0;
    for (size_t at = r.console.find("\r\n"); at != std::string::npos; at = r.console.find("\r\n", at + 2)) ++echoed;
    EXPECT_GT(echoed * FILE_LINE, OUT_STREAM_BUFFER / 2) << c.what;
    EXPECT_LE(echoed * FILE_LINE, OUT_STREAM_BUFFER) << c.what;
    EXPECT_EQ(read_file_bytes(out).size(), echoed * FILE_LINE * c.file_part / 2) << c.what;
  }
}

TEST_F(CvtFailure, HelpAndVersionOnlyAsTheOnlyArgument) {
  // usage_text() starts with the bell and the normal colour.
  const std::string usage_lines = usage_text().substr(1 + ESC_NORMAL.size());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string console;
    std::string error;
  };
  const Case cases[] = {
      {{"--help"}, 0, usage_lines, ""},
      {{"--version"}, 0, std::string("PELMOTXT ") + PELMORA_VERSION + "\r\n", ""},
      {{"--help", "--version"}, 1, ESC_NORMAL, ESC_RED + MSG_ARGS + usage_text()},
      {{"-h"}, 1, ESC_NORMAL, ESC_RED + MSG_ARGS + usage_text()},
      {{"--HELP"}, 1, ESC_NORMAL, ESC_RED + MSG_ARGS + usage_text()},
      {{"--versions"}, 1, ESC_NORMAL, ESC_RED + MSG_ARGS + usage_text()},
      // Three arguments are a table, an output and an option, whatever they say.
      {{"--help", out, "SDF"}, 1, ESC_NORMAL, ESC_RED + "ファイル --help がオープンできません\r\n" + usage_text()},
  };
  for (const Case& c : cases) {
    CvtOutcome r = run_cvt(c.args);
    EXPECT_EQ(r.status, c.status) << joined(c.args);
    EXPECT_EQ(r.console, c.console) << joined(c.args);
    EXPECT_EQ(r.error, c.error) << joined(c.args);
    EXPECT_FALSE(std::filesystem::exists(out)) << joined(c.args);
  }
}

}  // namespace

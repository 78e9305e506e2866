// pelmo against names that are no regular files and standard outputs that
// are closed or full: nothing waits, nothing claims success for output that
// was lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "pelmo/read/check.h"
#include "pelmo/pelmo_fixture.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Run a shell line in dir with the built programs first on PATH, standard
// error into *err; the line redirects standard output itself.  A run that
// outlives its 20 seconds is ended (status 124: it waited).
int run_line(const std::string& dir, const std::string& line, std::string* err) {
  const std::string err_file = dir + "/.line.err";
  const std::string full =
      "cd '" + dir + "' && PATH='" PELMO_BIN_DIR "':$PATH timeout -s KILL 20 sh -c '" + line + "' 2>'" + err_file + "'";
  int status = std::system(full.c_str());
  *err = slurp(err_file);
  unlink(err_file.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class StreamsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0); }
  TempDir dir;
  std::string dbf = dir.file("T.DBF");
  std::string dbt = dir.file("T.DBT");
};

TEST_F(StreamsTest, FifosAndDirectoriesAreRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(dir.file("F.DBF").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.file("D.DBF").c_str(), 0700), 0);
  // A database whose memo file is a FIFO.
  ASSERT_EQ(::link(dbf.c_str(), dir.file("M.DBF").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("M.DBT").c_str(), 0600), 0);
  const struct {
    const char* line;
    int status;
    const char* says;
  } cases[] = {
      {"pelmo check F.DBF >/dev/null", 2, "F.DBF: cannot be read: it is no regular file"},
      {"pelmo check D.DBF >/dev/null", 2, "D.DBF: cannot be read: it is a directory"},
      {"pelmo check M.DBF >/dev/null", 2, "M.DBT: the memo file cannot be read: it is no regular file"},
      {"pelmo export F.DBF --format csv -o - >/dev/null", 2, "F.DBF: cannot be read: it is no regular file"},
      {"pelmo export M.DBF --format csv -o - >/dev/null", 2, "the memo file cannot be read: it is no regular file"},
      {"pelmo export F.DBF --format csv -o - --no-memo >/dev/null", 2, "F.DBF: cannot be read: it is no regular file"},
      {"pelmo pack \"$PWD/F.DBF\"", 2, "F.DBF: not a regular file of its own name"},
      {"pelmo compact \"$PWD/F.DBF\" \"$PWD/N.DBF\"", 2, "F.DBF: not a regular file of its own name"},
      {"pelmo clear \"$PWD/F.DBF\"", 2, "F.DBF: not a regular file of its own name"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(run_line(dir.path, c.line, &err), c.status) << c.line << "\n" << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.line << "\n" << err;
  }
  struct stat st {};
  EXPECT_EQ(::stat(dir.file("F.DBF").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_NE(::access(dir.file("N.DBF").c_str(), F_OK), 0);
}

TEST_F(StreamsTest, ALostStandardOutputIsAFailure) {
  const struct {
    const char* line;
    int status;
    const char* says;
  } cases[] = {
      {"pelmo check T.DBF >&-", 2, "pelmo check: standard output is closed"},
      {"pelmo check T.DBF --json >&-", 2, "pelmo check: standard output is closed"},
      {"pelmo check T.DBF >/dev/full", 2, "pelmo check: cannot write to standard output"},
      {"pelmo export T.DBF --format csv -o - >&-", 1, "standard output"},
      {"pelmo export T.DBF --format jsonl -o - >/dev/full", 1, "standard output"},
      {"pelmo help >/dev/full", 1, "cannot write to standard output"},
      {"pelmo help >&-", 1, "standard output is closed"},
      {"pelmo --version >&-", 1, "standard output is closed"},
      {"pelmo check --help >/dev/full", 1, "cannot write to standard output"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(run_line(dir.path, c.line, &err), c.status) << c.line << "\n" << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.line << "\n" << err;
  }
  // An export to a file needs no standard output.
  std::string err;
  EXPECT_EQ(run_line(dir.path, "pelmo export T.DBF --format csv -o out.csv >&-", &err), 0) << err;
  EXPECT_FALSE(slurp(dir.file("out.csv")).empty());
}

TEST_F(StreamsTest, JsonOfANameThatIsNoUtf8IsValidUtf8) {
  // A table and memo file whose names hold the byte FFh, which no UTF-8 text
  // holds, and a name that does not exist at all.
  const std::string bad = dir.file("T\xff.DBF");
  ASSERT_EQ(::rename(dbf.c_str(), bad.c_str()), 0);
  ASSERT_EQ(::rename(dbt.c_str(), dir.file("T\xff.DBT").c_str()), 0);
  for (const std::string& name : {std::string("T\xff.DBF"), std::string("N\xfe.DBF")}) {
    std::string out, err;
    const int status = run_program(dir.path, "pelmo check --json '" + name + "'", &out, &err);
    EXPECT_TRUE(status == 0 || status == 2) << status << err;
    EXPECT_EQ(out.find('\xff'), std::string::npos) << out;
    EXPECT_EQ(out.find('\xfe'), std::string::npos) << out;
    EXPECT_NE(out.find("\xef\xbf\xbd.DBF\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"summary\":{"), std::string::npos) << out;
    EXPECT_NE(out.find("\"problems\":["), std::string::npos) << out;
  }
}

TEST_F(StreamsTest, ACopyThatWouldGrowTheMemoFileSaysSo) {
  // Texts of 511 bytes end on the last byte of their block; the copy stores
  // each but the last in two.
  SampleDb db = small_db();
  for (SampleRecord& r : db.records) {
    r.memo = std::string(511, 'x');
    r.flag = ' ';
  }
  ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
  CheckReport report;
  std::string why;
  ASSERT_EQ(check_database(dbf.c_str(), &report, &why), CHECK_SOUND);
  ASSERT_LT(report.summary.compact_frees, 0);
  std::string out;
  EXPECT_EQ(run_program(dir.path, "pelmo check T.DBF", &out), 0);
  EXPECT_NE(out.find("a compacting copy would grow the memo file by " + std::to_string(-report.summary.compact_frees) +
                     " bytes\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("free: -"), std::string::npos) << out;
}

}  // namespace

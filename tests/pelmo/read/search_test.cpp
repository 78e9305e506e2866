// pelmo search: Japanese words in the fields and memo texts of a small
// database, a backslash never inside a character, memo lines, the choice of
// fields, JSON, the exit statuses, texts that lie out of order or are longer
// than one read, a lock held by a writer, and files left exactly as they were.
#include <gtest/gtest.h>

#include <cstdio>

#include "db/bytes.h"
#include "db/layout.h"
#include "db/memo.h"
#include "db/read_only.h"
#include "host/charset.h"
#include "pelmo/read/text_match.h"
#include "pelmo/pelmo_fixture.h"

namespace {

constexpr int SOURCELIST = LAYOUT_SOURCELIST_FIELD;

// Literals here are compiled to Shift-JIS (表 is 95h 5Ch, ソ 83h 5Ch); the
// command lines and the expected output are UTF-8 (u8 literals).
SampleDb words_db() {
  SampleDb db;
  db.captions[0] = "分類";
  db.captions[1] = "Place";
  db.captions[2] = "Use";
  db.captions[3] = "Note";
  db.captions[4] = "Extra";
  add_record(db, {"表.TXT", "100", "26-12-20", "11:30:00", "ソフト", "A:\\DOS", "表計算"},
             "議事録の一行目\r\n二行目 abc\r\ndef ソ\r\n");                                        // 3
  add_record(db, {"SOFT.DOC", "7", "93-01-01", "00:00:00", "ﾃｽﾄ"}, "no match here\r\n表示");       // 4
  add_record(db, {"GONE.TXT", "1", "93-01-01", "00:00:00", "ソフト"}, "議事録 deleted", '*');      // 5
  add_record(db, {"WIDE.TXT", "2", "94-02-03", "12:00:00", "ＡＢＣ"}, "line one\r\nxyz ABC\r\n");  // 6
  return db;
}

std::string u8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sample_build(dbf.c_str(), words_db()), 0); }
  TempDir dir;
  std::string dbf = dir.file("W.DBF");
  std::string dbt = dir.file("W.DBT");

  int search(const std::string& args, std::string* out, std::string* err = nullptr) {
    std::string e;
    return run_program(dir.path, "pelmo search W.DBF " + args, out, err ? err : &e);
  }
};

TEST_F(SearchTest, FindsWordsWhereTheyAreWithRecordFieldAndLine) {
  const struct {
    const char8_t* args;
    const char8_t* out;
  } cases[] = {
      {u8"議事録", u8"3:memo:1:議事録の一行目\n"},
      {u8"議事録 --deleted", u8"3:memo:1:議事録の一行目\n5:memo:1:議事録 deleted\n"},
      {u8"表", u8"3:FILENAME:表.TXT\n3:Use:表計算\n4:memo:2:表示\n"},
      {u8"ソ", u8"3:分類:ソフト\n3:memo:3:def ソ\n"},
      // The backslash of A:\DOS, never the second byte of 表 or ソ.
      {u8"'\\'", u8"3:Place:A:\\DOS\n"},
      {u8"abc", u8"3:memo:2:二行目 abc\n6:memo:2:xyz ABC\n"},
      {u8"ABC --fold-width", u8"3:memo:2:二行目 abc\n6:分類:ＡＢＣ\n6:memo:2:xyz ABC\n"},
      {u8"ｂ --fold-width", u8"3:memo:2:二行目 abc\n6:分類:ＡＢＣ\n6:memo:2:xyz ABC\n"},
      {u8"ソ --field 分類", u8"3:分類:ソフト\n"},
      {u8"ソ --field field_a --deleted", u8"3:分類:ソフト\n5:分類:ソフト\n"},
      {u8"ソ --field memo", u8"3:memo:3:def ソ\n"},
      {u8"ソ --memo-only", u8"3:memo:3:def ソ\n"},
      {u8"表 --field FILENAME --field Use", u8"3:FILENAME:表.TXT\n3:Use:表計算\n"},
      {u8"-- -DOS", u8""},
      {u8"T --field FILENAME", u8"3:FILENAME:表.TXT\n4:FILENAME:SOFT.DOC\n6:FILENAME:WIDE.TXT\n"},
  };
  for (const auto& c : cases) {
    std::string out, err;
    const int status = search(u8(c.args), &out, &err);
    EXPECT_EQ(status, u8(c.out).empty() ? 1 : 0) << u8(c.args) << "\n" << err;
    EXPECT_EQ(out, u8(c.out)) << u8(c.args);
    EXPECT_EQ(err, "") << u8(c.args);
  }
}

TEST_F(SearchTest, MatchesLieWithinOneLineOfAMemoText) {
  std::string out;
  // "abc\r\ndef": c ends one line, d begins the next.
  EXPECT_EQ(search("cd --memo-only", &out), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(search("'abc' --memo-only", &out), 0);
  std::string err;
  EXPECT_EQ(search("\"$(printf 'c\\nd')\"", &out, &err), 2);
  EXPECT_NE(err.find("line break"), std::string::npos) << err;
}

TEST_F(SearchTest, JsonObjectsHoldRecordFieldAndText) {
  std::string out;
  ASSERT_EQ(search(u8(u8"表 --json"), &out), 0);
  EXPECT_EQ(out, u8(u8"{\"record\":3,\"field\":\"FILENAME\",\"text\":\"表.TXT\"}\n"
                    u8"{\"record\":3,\"field\":\"Use\",\"text\":\"表計算\"}\n"
                    u8"{\"record\":4,\"field\":\"memo\",\"line\":2,\"text\":\"表示\"}\n"));
  ASSERT_EQ(search("'\\' --json", &out), 0);
  EXPECT_EQ(out, "{\"record\":3,\"field\":\"Place\",\"text\":\"A:\\\\DOS\"}\n");
}

TEST_F(SearchTest, BadCommandLinesAndUnreadableDatabasesGiveStatusTwo) {
  const struct {
    std::string command;
    const char* err;
  } cases[] = {
      {"pelmo search W.DBF", "no TEXT"},
      {"pelmo search", "no database"},
      {"pelmo search W.DBF ''", "empty TEXT"},
      {"pelmo search W.DBF x --frob", "unknown option: --frob"},
      {"pelmo search W.DBF x y", "more than a database and a TEXT"},
      {"pelmo search W.DBF x --field", "missing value for: --field"},
      {"pelmo search W.DBF x --field Plase", "no field is called Plase (did you mean: Place?)"},
      {"pelmo search W.DBF x --field memo --memo-only", "--memo-only with --field"},
      {u8(u8"pelmo search W.DBF 😀"), "without a Shift-JIS form"},
      {"pelmo search NONE.DBF x", "NONE.DBF: cannot be read"},
  };
  for (const auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(run_program(dir.path, c.command, &out, &err), 2) << c.command;
    EXPECT_NE(err.find(c.err), std::string::npos) << c.command << ": " << err;
    EXPECT_EQ(out, "") << c.command;
  }
  // Without the memo file the fields can still be searched.
  ASSERT_EQ(std::rename(dbt.c_str(), dir.file("AWAY").c_str()), 0);
  std::string out, err;
  EXPECT_EQ(search(u8(u8"ソ"), &out, &err), 2);
  EXPECT_NE(err.find("W.DBT: the memo file cannot be read"), std::string::npos) << err;
  EXPECT_EQ(search(u8(u8"ソ --field FIELD_A"), &out, &err), 0) << err;
}

TEST_F(SearchTest, TextsOutOfOrderAndLongerThanOneReadAreFound) {
  // Records 3 and 4 exchange their texts: 4's now lies before 3's.
  const std::string table = read_file_bytes(dbf);
  const std::string p3 = table.substr(static_cast<size_t>(field_at(3, SOURCELIST)), 10);
  const std::string p4 = table.substr(static_cast<size_t>(field_at(4, SOURCELIST)), 10);
  patch(dbf, field_at(3, SOURCELIST), p4);
  patch(dbf, field_at(4, SOURCELIST), p3);
  std::string out;
  ASSERT_EQ(search(u8(u8"議事録"), &out), 0);
  EXPECT_EQ(out, u8(u8"4:memo:1:議事録の一行目\n"));
  ASSERT_EQ(search(u8(u8"表示 --memo-only"), &out), 0);
  EXPECT_EQ(out, u8(u8"3:memo:2:表示\n"));

  // Record 6 gets a text of 7,000 lines (about 700 KB) at the end of the memo
  // file, with the word on its last line but one.
  std::string memo = read_file_bytes(dbt);
  const uint32_t block = le_get32(reinterpret_cast<const unsigned char*>(memo.data()));
  memo.resize(static_cast<size_t>(block) * DBT_BLOCK, '\0');
  std::string text;
  for (int i = 1; i <= 7000; ++i) text += (i == 6999 ? std::string("the 議事録 line") : std::string(96, 'x')) + "\r\n";
  memo += text + "\x1A";
  const uint32_t next = static_cast<uint32_t>((memo.size() + DBT_BLOCK - 1) / DBT_BLOCK);
  le_put32(reinterpret_cast<unsigned char*>(memo.data()), next);
  write_file_bytes(dbt, memo);
  char pointer[16];
  std::snprintf(pointer, sizeof pointer, "%10u", block);
  patch(dbf, field_at(6, SOURCELIST), pointer);
  ASSERT_EQ(search(u8(u8"議事録"), &out), 0);
  EXPECT_EQ(out, u8(u8"4:memo:1:議事録の一行目\n6:memo:6999:the 議事録 line\n"));
}

TEST_F(SearchTest, DamagedPointersAreNamedAndTheRestIsSearched) {
  patch(dbf, field_at(3, SOURCELIST), "     99999");
  patch(dbf, field_at(4, SOURCELIST), "       abc");
  std::string out, err;
  ASSERT_EQ(search("e --memo-only", &out, &err), 0);
  EXPECT_EQ(out, "6:memo:1:line one\n");
  EXPECT_NE(err.find("record 3: block 99999 lies past the memo file's last text"), std::string::npos) << err;
  EXPECT_NE(err.find("record 4: SOURCELIST is not a block number"), std::string::npos) << err;
}

TEST_F(SearchTest, TableCutShortIsSearchedToItsLastWholeRecordAndSaysSo) {
  cut(dbf, flag_at(6) + 100);  // record 6 is half there
  std::string out, err;
  EXPECT_EQ(search("T --field FILENAME", &out, &err), 0);
  EXPECT_EQ(out, u8(u8"3:FILENAME:表.TXT\n4:FILENAME:SOFT.DOC\n"));
  EXPECT_NE(err.find("W.DBF is cut short: its header counts 6 records, the file holds 5 whole records"),
            std::string::npos)
      << err;
  EXPECT_EQ(run_program(dir.path, "pelmo show W.DBF --json", &out, &err), 0);
  EXPECT_NE(err.find("W.DBF is cut short"), std::string::npos) << err;
  EXPECT_EQ(run_program(dir.path, "pelmo show W.DBF 6", &out, &err), 1);
  EXPECT_NE(err.find("record 6 is no file record: the table holds 5 records"), std::string::npos) << err;
}

TEST_F(SearchTest, LeavesBothFilesAsTheyWereEvenWithAHeaderOfDayZero) {
  patch(dbf, 3, std::string(1, '\0'));  // a header that a writer's close would rewrite
  const FileState table = file_state(dbf), memo = file_state(dbt);
  std::string out;
  EXPECT_EQ(search(u8(u8"議事録"), &out), 0);
  EXPECT_EQ(search("nothing-like-this", &out), 1);
  EXPECT_EQ(run_program(dir.path, "pelmo show W.DBF", &out), 0);
  EXPECT_EQ(run_program(dir.path, "pelmo show W.DBF 4 --json", &out), 0);
  EXPECT_TRUE(same_state(file_state(dbf), table));
  EXPECT_TRUE(same_state(file_state(dbt), memo));
  // Files that cannot be written are read all the same.
  ASSERT_EQ(chmod(dbf.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dbt.c_str(), 0444), 0);
  EXPECT_EQ(search(u8(u8"議事録"), &out), 0);
  EXPECT_EQ(run_program(dir.path, "pelmo show W.DBF 3", &out), 0);
}

TEST_F(SearchTest, AWriterHoldingTheTableMakesReadersRefuse) {
  ASSERT_EQ(std::system("command -v python3 >/dev/null"), 0) << "the test needs python3";
  // Python takes a classic POSIX lock on the table, as a writer does, and runs
  // the reader while it holds it.
  const std::string script = dir.file("hold.py");
  write_file_bytes(script,
                   "import fcntl, subprocess, sys\n"
                   "f = open(sys.argv[1], 'r+b')\n"
                   "fcntl.lockf(f, fcntl.LOCK_EX)\n"
                   "sys.exit(subprocess.run(sys.argv[2:]).returncode)\n");
  // Every reader, with the one status of a table in use (not search's
  // "nothing found" nor check's "problems found").
  for (const char* command : {"search W.DBF ab", "show W.DBF", "check W.DBF", "export W.DBF --format csv -o -",
                              "memo W.DBF 3", "dups W.DBF"}) {
    const std::string line =
        "cd '" + dir.path + "' && python3 hold.py W.DBF " PELMO_BIN_DIR "/pelmo " + command + " >out.txt 2>err.txt";
    const int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << command;
    EXPECT_EQ(read_file_bytes(dir.file("out.txt")), "") << command;
    EXPECT_NE(read_file_bytes(dir.file("err.txt")).find("W.DBF is in use by another process"), std::string::npos)
        << command << ": " << read_file_bytes(dir.file("err.txt"));
  }
}

}  // namespace

namespace {

// The first line where got and want differ, both lines shown; "" when they
// are the same.
std::string first_difference(const std::string& got, const std::string& want) {
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  if (at == got.size() && at == want.size()) return "";
  const size_t line = got.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t from = line == std::string::npos || at == 0 ? 0 : line + 1;
  auto line_of = [&](const std::string& s) { return s.substr(from, s.find('\n', from) - from); };
  return "got [" + line_of(got) + "], expected [" + line_of(want) + "]";
}

// The memo lines of records first .. last of a table's generated texts that
// hold word, as the search prints them; text_of gives the text of record n.
template <typename TextOf>
std::string expected_lines(const std::string& word, int64_t first, int64_t last, TextOf text_of) {
  TextMatcher m;
  text_matcher_init(&m, word, false);
  std::string out;
  for (int64_t n = first; n <= last; ++n) {
    const std::string text = text_of(n);
    // Lines end at CR LF, LF or CR.
    size_t at = 0;
    for (int64_t line = 1; at <= text.size(); ++line) {
      size_t end = text.find_first_of("\r\n", at);
      if (end == std::string::npos) end = text.size();
      if (end > at && text_find(m, text.data() + at, end - at) != TEXT_NO_MATCH) {
        out +=
            std::to_string(n) + ":memo:" + std::to_string(line) + ":" + sjis_to_utf8(text.data() + at, end - at) + "\n";
      }
      at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
  }
  return out;
}

TEST(SearchStream, ManyTextsAcrossPiecesInOrderAndOutOfOrder) {
  TempDir dir;
  const std::string dbf = dir.file("G.DBF");
  constexpr int32_t COUNT = 600;  // some 1.5 MB of texts: several pieces of the stream
  ASSERT_EQ(sample_build_generated(dbf.c_str(), COUNT, 0, SAMPLE_MEMO_MIXED, 5), 0);
  ASSERT_GT(read_file_bytes(dir.file("G.DBT")).size(), static_cast<size_t>(4 * DBT_READ_WINDOW));
  std::vector<std::string> texts(COUNT);
  for (int32_t i = 0; i < COUNT; ++i) {
    SampleRecord r;
    sample_generate_record(i, 0, SAMPLE_MEMO_MIXED, 5, &r);
    texts[static_cast<size_t>(i)] = r.memo;
  }
  const std::string table = read_file_bytes(dbf);
  auto pointer = [&](int64_t n) { return table.substr(static_cast<size_t>(field_at(n, SOURCELIST)), 10); };
  const int64_t last = LAYOUT_FIRST_FILE_RECORD + COUNT - 1;
  const std::string word = "不具合";  // Shift-JIS here, UTF-8 on the command line
  // The records' texts as they lie, then in reverse (each behind the last
  // read), then pairs exchanged (a step back after each step forward).
  const struct {
    const char* name;
    int64_t (*owner)(int64_t n, int64_t last);  // whose text record n names
  } orders[] = {
      {"in order", [](int64_t n, int64_t) { return n; }},
      {"reversed", [](int64_t n, int64_t last) { return LAYOUT_FIRST_FILE_RECORD + last - n; }},
      {"pairs exchanged", [](int64_t n, int64_t last) { return n % 2 == 1 ? (n + 1 <= last ? n + 1 : n) : n - 1; }},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.name);
    std::string patched = table;
    for (int64_t n = LAYOUT_FIRST_FILE_RECORD; n <= last; ++n)
      patched.replace(static_cast<size_t>(field_at(n, SOURCELIST)), 10, pointer(order.owner(n, last)));
    write_file_bytes(dbf, patched);
    const std::string want = expected_lines(word, LAYOUT_FIRST_FILE_RECORD, last, [&](int64_t n) {
      return texts[static_cast<size_t>(order.owner(n, last) - LAYOUT_FIRST_FILE_RECORD)];
    });
    ASSERT_NE(want, "");
    std::string out, err;
    EXPECT_EQ(run_program(dir.path, std::string("pelmo search G.DBF ") + u8(u8"不具合") + " --memo-only", &out, &err),
              0)
        << err;
    EXPECT_EQ(first_difference(out, want), "");
    EXPECT_EQ(err, "");
    // Every byte of every text as show reads it through the same stream,
    // against the export, which reads the texts one by one.
    std::string shown, exported;
    ASSERT_EQ(run_program(dir.path, "pelmo show G.DBF --json", &shown, &err), 0) << err;
    ASSERT_EQ(run_program(dir.path, "pelmo export G.DBF --format jsonl -o -", &exported, &err), 0) << err;
    std::string numbered;
    int64_t n = LAYOUT_FIRST_FILE_RECORD;
    for (size_t at = 0; at < exported.size(); ++n) {
      const size_t end = exported.find('\n', at);
      std::string line = exported.substr(at, end - at);
      if (line.rfind("{\"record\":", 0) != 0) line.insert(1, "\"record\":" + std::to_string(n) + ",");
      numbered += line + "\n";
      at = end + 1;
    }
    EXPECT_EQ(first_difference(shown, numbered), "");
  }
}

}  // namespace

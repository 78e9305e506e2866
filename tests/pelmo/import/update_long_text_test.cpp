// pelmo import --update of a memo text longer than 1 MiB: an export put
// back changes nothing in every format, whatever its lone CR, lone LF, CR LF
// across the pieces it is read in and byte without a Unicode form; an edit
// past the first MiB is a new text, stored whole; and the stamp covers the
// whole text, so that another program's change past the first MiB refuses
// the row, and the stamp of an older export (which covered the first MiB
// only) is refused with what to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "pelmo/import/import_keep.h"
#include "pelmo/pelmo_fixture.h"
#include "pelmo/record/memo_pieces.h"
#include "pelmo/record/record_stamp.h"
#include "pelmo/record_edit_fixture.h"
#include "support/file_bytes.h"

namespace {

constexpr size_t MIB = size_t{1} << 20;

class UpdateLongTextTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF"), dbt = dir.file("T.DBT");
  int64_t text_at = 0;  // record 3's text in the memo file

  int pelmo(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    std::string o, e;
    return run_program(dir.path, "pelmo " + args, out ? out : &o, err ? err : &e);
  }
  // Record 3 takes a text of 3 MiB (lines of 999 letters and a number),
  // then has stored in it what only another program writes: CR LF across
  // the second and third piece the update reads, a lone CR ending the
  // third, a lone LF past 2.5 MiB and a byte pair without a Unicode form
  // (8540h) past 1.5 MiB.
  void SetUp() override {
    ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
    std::string text;
    for (int i = 0; text.size() < 3 * MIB; ++i) text += std::string(999, 'x') + std::to_string(i) + "\n";
    write_file_bytes(dir.file("big.txt"), text);
    std::string err;
    ASSERT_EQ(pelmo("memo T.DBF 3 --set big.txt", nullptr, &err), 0) << err;
    text_at = int64_t{block_of(read_file_bytes(dbf), 3)} * 512;
    const std::string memo = read_file_bytes(dbt);
    const auto put = [&](size_t at, const std::string& bytes) {
      for (size_t k = 0; k < bytes.size(); ++k) ASSERT_EQ(memo[static_cast<size_t>(text_at) + at + k], 'x') << at;
      patch(dbt, text_at + static_cast<int64_t>(at), bytes);
    };
    put(2 * MEMO_PIECE - 1, "\r\n");
    put(3 * MEMO_PIECE - 1, "\r");
    put(3 * MIB / 2 + 10, "\x85\x40");
    const size_t crlf = memo.find("\r\n", static_cast<size_t>(text_at) + 5 * MIB / 2);
    ASSERT_NE(crlf, std::string::npos);
    patch(dbt, static_cast<int64_t>(crlf), "y");
    age_header(dbf);
    ASSERT_EQ(pelmo("check T.DBF", nullptr, &err), 0) << err;
  }
};

TEST_F(UpdateLongTextTest, AnExportPutBackChangesNothingInEveryFormat) {
  const FileState table = file_state(dbf), memo = file_state(dbt);
  for (const char* ext : {"csv", "jsonl", "sqlite"}) {
    SCOPED_TRACE(ext);
    std::string out, err;
    ASSERT_EQ(pelmo(std::string("export T.DBF --deleted --force -o a.") + ext, &out, &err), 0) << err;
    for (int run = 0; run < 2; ++run) {
      ASSERT_EQ(pelmo(std::string("import T.DBF a.") + ext + " --update", &out, &err), 0) << err;
      EXPECT_EQ(out,
                "T.DBF: changed 0 values in 0 records (0 memo texts); 6 rows name records that stay as they are\n");
      EXPECT_TRUE(same_state(file_state(dbf), table));
      EXPECT_TRUE(same_state(file_state(dbt), memo));
    }
  }
}

TEST_F(UpdateLongTextTest, AnEditPastTheFirstMibIsANewTextStoredWhole) {
  std::string out, err;
  ASSERT_EQ(pelmo("export T.DBF --deleted -o a.csv", &out, &err), 0) << err;
  std::string csv = read_file_bytes(dir.file("a.csv"));
  const size_t at = csv.find(std::string(999, 'x') + "3000\n");
  ASSERT_NE(at, std::string::npos);
  csv.replace(at, 3, "new");
  write_file_bytes(dir.file("edited.csv"), csv);
  ASSERT_EQ(pelmo("import T.DBF edited.csv --update --dry-run", &out, &err), 0) << err;
  EXPECT_NE(out.find("T.DBF: would change 1 value in 1 record (1 memo text)"), std::string::npos) << out.substr(0, 300);
  ASSERT_EQ(pelmo("import T.DBF edited.csv --update", &out, &err), 0) << err;
  EXPECT_EQ(out, "T.DBF: changed 1 value in 1 record (1 memo text); 5 rows name records that stay as they are\n");
  ASSERT_EQ(pelmo("memo T.DBF 3", &out, &err), 0) << err;
  const size_t first = csv.find("\r\n3,") + 4, quote = csv.find('"', first) + 1;
  EXPECT_TRUE(out == csv.substr(quote, csv.find('"', quote) - quote)) << "the new text, whole";
  EXPECT_EQ(pelmo("check T.DBF", &out, &err), 0) << out;
  // The same input again is the record's text now: nothing changes.
  const FileState table = file_state(dbf), memo = file_state(dbt);
  ASSERT_EQ(pelmo("import T.DBF edited.csv --update", &out, &err), 0) << err;
  EXPECT_EQ(out, "T.DBF: changed 0 values in 0 records (0 memo texts); 6 rows name records that stay as they are\n");
  EXPECT_TRUE(same_state(file_state(dbf), table) && same_state(file_state(dbt), memo));
}

// The export's row of record 3 with FILENAME edited, and its stamp replaced
// by stamp when given.
std::string renamed_row(const std::string& csv, const std::string& stamp = "") {
  std::string edited = csv;
  const size_t row = edited.find("\r\n3,") + 2;
  if (!stamp.empty()) edited.replace(row + 2, RECORD_STAMP_LENGTH, stamp);
  const size_t name = edited.find("A.TXT", row);
  edited.replace(name, 5, "Z.TXT");
  return edited;
}

TEST_F(UpdateLongTextTest, AChangePastTheFirstMibByAnotherProgramRefusesTheRow) {
  std::string out, err;
  ASSERT_EQ(pelmo("export T.DBF --deleted -o a.csv", &out, &err), 0) << err;
  write_file_bytes(dir.file("renamed.csv"), renamed_row(read_file_bytes(dir.file("a.csv"))));
  // Another program, which takes no lock, writes into the text after the export.
  patch(dbt, text_at + static_cast<int64_t>(2 * MIB + 100), "changed");
  const FileState table = file_state(dbf), memo = file_state(dbt);
  EXPECT_EQ(pelmo("import T.DBF renamed.csv --update", &out, &err), 1);
  EXPECT_NE(err.find("row 1: record 3 is no longer the record this row was exported from (its stamp differs)"),
            std::string::npos)
      << err;
  EXPECT_TRUE(same_state(file_state(dbf), table) && same_state(file_state(dbt), memo));
}

TEST_F(UpdateLongTextTest, TheStampOfAnOlderExportIsRefusedWithWhatToDo) {
  std::string out, err;
  ASSERT_EQ(pelmo("export T.DBF --deleted -o a.csv", &out, &err), 0) << err;
  // An older export stamped the record and the text's first MiB.
  const std::string table_bytes = read_file_bytes(dbf), memo_bytes = read_file_bytes(dbt);
  const unsigned char* record = reinterpret_cast<const unsigned char*>(table_bytes.data() + flag_at(3));
  char old[RECORD_STAMP_LENGTH];
  record_stamp_format(record_stamp(record, memo_bytes.data() + text_at, MIB), old);
  write_file_bytes(dir.file("old.csv"), renamed_row(read_file_bytes(dir.file("a.csv")), std::string(old, sizeof old)));
  const FileState table = file_state(dbf), memo = file_state(dbt);
  EXPECT_EQ(pelmo("import T.DBF old.csv --update", &out, &err), 1);
  EXPECT_NE(err.find("row 1: record 3: the stamp is one an older pelmo export gave, which covered only the first "
                     "1,048,576 bytes of its memo text (3,"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(" bytes); export again and make the changes there\n"), std::string::npos) << err;
  EXPECT_TRUE(same_state(file_state(dbf), table) && same_state(file_state(dbt), memo));
  // Today's export of it goes in.
  write_file_bytes(dir.file("renamed.csv"), renamed_row(read_file_bytes(dir.file("a.csv"))));
  ASSERT_EQ(pelmo("import T.DBF renamed.csv --update", &out, &err), 0) << err;
  EXPECT_EQ(out, "T.DBF: changed 1 value in 1 record (0 memo texts); 5 rows name records that stay as they are\n");
}

// The stamp made piece by piece is the stamp of the whole; a change of any
// byte of a long text changes it, the last one too.
TEST(RecordStamp, CoversTheWholeTextInAnyPieces) {
  unsigned char record[LAYOUT_RECORD_LENGTH];
  for (size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<unsigned char>(' ' + i % 90);
  std::string text(3 * MIB, 'a');
  for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('b' + i % 20);
  const uint32_t whole = record_stamp(record, text.data(), text.size());
  for (size_t piece : {size_t{1} + 1000, MEMO_PIECE, MIB + 3}) {
    uint32_t s = record_stamp_begin(record);
    for (size_t at = 0; at < text.size(); at += piece)
      s = record_stamp_add(s, text.data() + at, std::min(piece, text.size() - at));
    EXPECT_EQ(s, whole) << piece;
  }
  for (size_t at : {size_t{0}, MIB + 1, text.size() - 1}) {
    std::string changed = text;
    changed[at] = '!';
    EXPECT_NE(record_stamp(record, changed.data(), changed.size()), whole) << at;
  }
}

// Compared piece by piece, a stored text and a given one are the same
// exactly when they are compared whole, wherever the pieces end: a CR at
// the end of one piece, CR LF across two, a lone CR or LF at either end.
TEST(ImportTextMatch, PiecesCompareAsTheWholeText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\r\nb", "a\nb"},     {"a\r\nb", "a\rb"},     {"a\rb", "a\nb"}, {"a\nb", "a\r\nb"},
      {"a\r\r\nb", "a\n\nb"}, {"a\r\r\nb", "a\nb"},   {"a\r", "a\n"},   {"a\r", "a"},
      {"\r\nab", "\nab"},     {"ab\r\n", "ab\r\n"},   {"ab", "abc"},    {"abc", "ab"},
      {"a\rb", "a\r\nb"},     {"a\r\n\rb", "a\n\nb"}, {"", ""},         {"\r", ""},
  };
  for (const auto& [stored, given] : cases) {
    const bool whole = import_same_memo_text(stored, given);
    // The stored text as memo_piece_convert gives it, cut at each place.
    for (size_t cut = 0; cut <= stored.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << "cut at " << cut);
      MemoPieces pieces;
      std::vector<char> out(memo_piece_room(stored.size()) + 1);
      ImportTextMatch m;
      import_text_match_begin(&m, given);
      size_t n = memo_piece_convert(&pieces, stored.data(), cut, false, out.data());
      import_text_match_piece(&m, out.data(), n);
      n = memo_piece_convert(&pieces, stored.data() + cut, stored.size() - cut, true, out.data());
      import_text_match_piece(&m, out.data(), n);
      EXPECT_EQ(import_text_match_end(&m), whole)
          << testing::PrintToString(stored) << " " << testing::PrintToString(given);
    }
  }
}

}  // namespace

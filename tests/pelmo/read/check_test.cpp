// pelmo check: one damaged database per kind of problem, each found with its
// record and field and nothing else; sound databases report nothing; the
// files stay exactly as they were, times included.
#include <gtest/gtest.h>

#include <functional>

#include "db/layout.h"
#include "db/memo.h"
#include "pelmo/read/check.h"
#include "pelmo/damage_fixture.h"
#include "pelmo/pelmo_fixture.h"
#include "support/lcg.h"

namespace {

// Gives one line per problem. The tests stream it into their assertions, so a wrong count or kind
// shows the whole report and not just two numbers.
std::string text_of(const CheckReport& r) {
  std::string s;
  for (const CheckProblem& p : r.problems)
    s += std::string(check_kind_name(p.kind)) + " record " + std::to_string(p.record) + " field " +
         std::to_string(p.field) + ": " + check_problem_text(p) + "\n";
  return s;
}

// Each test gets a fixture object of its own and so a directory of its own. `dir` stands first
// because members are initialised in the order they are declared and both paths are made from it.
// sample_build is given only the table's path, so `dbt` has to be the name of the memo file that
// goes with it.
class CheckTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF");
  std::string dbt = dir.file("T.DBT");
};

TEST_F(CheckTest, EachDamageIsFoundAloneWithItsRecordAndField) {
  for (const Damage& d : DAMAGES) {
    SCOPED_TRACE(d.name);
    // Built anew for every entry: damage left from the entry before would add to the next one's
    // report and break the count of one.
    ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
    d.apply(dbf, dbt);
    CheckReport report;
    std::string why;
    EXPECT_EQ(check_database(dbf.c_str(), &report, &why), CHECK_PROBLEMS) << why;
    // An ASSERT, since the lines below read problems[0], which an empty report does not have.
    ASSERT_EQ(report.problems.size(), 1u) << text_of(report);
    const CheckProblem& p = report.problems[0];
    EXPECT_EQ(p.kind, d.kind) << text_of(report);
    EXPECT_EQ(p.record, d.record) << text_of(report);
    EXPECT_EQ(p.field, d.field) << text_of(report);
    // In the damage table -1 means that the entry states no value for this detail, so it is not
    // compared.
    if (d.a != -1) {
      EXPECT_EQ(p.a, d.a) << text_of(report);
    }
    if (d.b != -1) {
      EXPECT_EQ(p.b, d.b) << text_of(report);
    }
  }
}

// Invalid Shift-JIS in many made-up records: exactly the problems a plain
// walk of each field from its first byte finds.
TEST_F(CheckTest, ShiftJisProblemsOfManyRecordsAreThoseOfAPlainWalk) {
  // Bytes at the edges of the ranges the walk tests: 9Fh and FCh end the lead ranges, 40h and 7Eh
  // bound the lower range of second bytes, and 7Fh and FDh lie just outside. A5h is no lead byte
  // but a valid second one.
  const unsigned char alphabet[] = {' ',  'A',  ',',  0x81, 0x82, 0x9F, 0xE0, 0xFC,
                                    0x40, 0x7E, 0x7F, 0x80, 0xA5, 0xFD, 0x0A, 0x00};
  // The fixed seed gives the same records in every run, so a failure can be repeated.
  Lcg rng{31};
  SampleDb db;
  std::string expected;
  for (int r = 0; r < 400; ++r) {
    SampleRecord rec;
    rec.raw_image = std::string(LAYOUT_IMAGE_LENGTH, ' ');
    // Some records stay ASCII; the others get bytes of every kind.
    for (int i = 0; i < LAYOUT_FIELD_AT[SOURCELIST].offset; ++i)
      if (r % 5 != 0) rec.raw_image[static_cast<size_t>(i)] = static_cast<char>(alphabet[rng.next() % sizeof alphabet]);
    // The random bytes stop before SOURCELIST, which gets a well-formed number here. All 400
    // records name block 1, so the report may hold problems of other kinds too; the loop over it
    // passes them by.
    layout_format_block(&rec.raw_image[static_cast<size_t>(LAYOUT_FIELD_AT[SOURCELIST].offset)], 1);
    db.records.push_back(rec);
    // Caption and help record are records 1 and 2, so r = 0 is record 3.
    const int64_t n = r + 3;
    for (int f = 0; f < SOURCELIST; ++f) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(rec.raw_image.data()) + LAYOUT_FIELD_AT[f].offset;
      const int w = LAYOUT_FIELD_AT[f].width;
      // The walk starts afresh in each field and ends at its width: a lead byte in the last place
      // is alone, even if the next field begins with a byte that could follow it.
      for (int i = 0; i < w;) {
        const bool lead = (p[i] >= 0x80 && p[i] <= 0x9F) || (p[i] >= 0xE0 && p[i] <= 0xFC);
        if (!lead) {
          ++i;
        } else if (i + 1 == w) {
          // Positions count from 1: a lead byte at i = 7 of a field 8 wide is written as 8.
          expected += "lone " + std::to_string(n) + " " + std::to_string(f) + " " + std::to_string(i + 1) + "\n";
          ++i;
        } else {
          const unsigned char b = p[i + 1];
          if (!((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)))
            expected += "bad " + std::to_string(n) + " " + std::to_string(f) + " " + std::to_string(i + 1) + "\n";
          // The second byte must be skipped because it can look like a lead byte itself. In 81h
          // 82h 0Ah the first two are a good pair and 0Ah stands alone; a step of one would take
          // 82h 0Ah for a bad pair.
          i += 2;
        }
      }
    }
  }
  ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
  CheckReport report;
  std::string why;
  check_database(dbf.c_str(), &report, &why);
  std::string found;
  for (const CheckProblem& p : report.problems) {
    if (p.kind == CHECK_SJIS_LONE_LEAD)
      found += "lone ";
    else if (p.kind == CHECK_SJIS_BAD_SECOND)
      found += "bad ";
    else
      continue;
    found += std::to_string(p.record) + " " + std::to_string(p.field) + " " + std::to_string(p.a) + "\n";
  }
  // Without this, a generator that made no invalid bytes would let two empty lists pass as equal.
  EXPECT_NE(expected, "");
  // Compared as one string, so the order counts as well: by record, then field, then position.
  EXPECT_EQ(found, expected);
}

// A block number with spaces after it is still the number the jobs read.
TEST_F(CheckTest, ALeftAlignedBlockNumberIsSound) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  const std::string block = std::to_string(block_of(read_file_bytes(dbf), 3));
  // Padded to the full ten bytes of the field, so that no digit of the old right-aligned number
  // stays behind the new one.
  patch(dbf, field_at(3, SOURCELIST), block + std::string(10 - block.size(), ' '));
  CheckReport report;
  std::string why;
  EXPECT_EQ(check_database(dbf.c_str(), &report, &why), CHECK_SOUND) << text_of(report);
}

TEST_F(CheckTest, TablesWithoutCaptionOrHelpRecord) {
  SampleDb only_caption;
  only_caption.help_record = false;
  ASSERT_EQ(sample_build(dbf.c_str(), only_caption), 0);
  CheckReport report;
  std::string why;
  EXPECT_EQ(check_database(dbf.c_str(), &report, &why), CHECK_PROBLEMS);
  ASSERT_EQ(report.problems.size(), 1u) << text_of(report);
  EXPECT_EQ(report.problems[0].kind, CHECK_HELP_MISSING);

  // No record at all: the table's header and end mark alone.
  cut(dbf, LAYOUT_HEADER_LENGTH);
  append(dbf, "\x1A");
  // Bytes 4 to 7 of the header hold the record count. It has to become 0 along with the cut, or
  // the header would count records that are gone.
  patch(dbf, 4, std::string(4, '\0'));
  EXPECT_EQ(check_database(dbf.c_str(), &report, &why), CHECK_PROBLEMS);
  // The report still held one problem from the call before; exactly two here shows that a check
  // replaces the old contents and does not add to them.
  ASSERT_EQ(report.problems.size(), 2u) << text_of(report);
  EXPECT_EQ(report.problems[0].kind, CHECK_CAPTION_MISSING);
  EXPECT_EQ(report.problems[1].kind, CHECK_HELP_MISSING);
}

TEST_F(CheckTest, SoundDatabasesReportNothingAndTheSummaryCountsThem) {
  struct Case {
    const char* name;
    SampleDb db;
    int64_t active, deleted;
  };
  SampleDb empty;  // caption and help record only
  // Every fifth of 300 generated records is marked, which makes 60 deleted and 240 active; caption
  // and help record add 2 active ones.
  const Case cases[] = {
      {"small", small_db(), 7, 1},
      {"new, no file records", empty, 2, 0},
      {"generated with memo texts, every fifth marked", sample_generate(300, 5, SAMPLE_MEMO_MIXED, 7), 2 + 240, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(sample_build(dbf.c_str(), c.db), 0);
    CheckReport report;
    std::string why;
    EXPECT_EQ(check_database(dbf.c_str(), &report, &why), CHECK_SOUND) << text_of(report) << why;
    EXPECT_EQ(report.summary.active, c.active);
    EXPECT_EQ(report.summary.deleted, c.deleted);
    EXPECT_EQ(report.summary.records, c.active + c.deleted);
    // The memo size is that of the whole file, its header included.
    EXPECT_EQ(report.summary.memo_bytes, static_cast<int64_t>(read_file_bytes(dbt).size()));
  }
}

// What the summary says a compacting copy frees is what the job's copy frees
// on the same database; what the jobs make is sound.
TEST_F(CheckTest, CompactingCopyFreesWhatTheSummarySays) {
  ASSERT_EQ(sample_build_generated(dbf.c_str(), 400, 3, SAMPLE_MEMO_MIXED, 11), 0);
  CheckReport report;
  std::string why;
  ASSERT_EQ(check_database(dbf.c_str(), &report, &why), CHECK_SOUND) << text_of(report);
  std::string out;
  ASSERT_EQ(run_program(dir.path, "pelmo_job_runner copy T.DBF C.DBF", &out), 0) << out;
  // Measured before the pack below, which works on T.DBF itself. The sizes are made signed so that
  // a copy larger than its source would give a negative difference and not a huge one.
  const int64_t before = static_cast<int64_t>(read_file_bytes(dbf).size() + read_file_bytes(dbt).size());
  const int64_t after =
      static_cast<int64_t>(read_file_bytes(dir.file("C.DBF")).size() + read_file_bytes(dir.file("C.DBT")).size());
  EXPECT_EQ(report.summary.compact_frees, before - after);
  // The copy and the pack made by the job code are sound in turn.
  CheckReport copied;
  EXPECT_EQ(check_database(dir.file("C.DBF").c_str(), &copied, &why), CHECK_SOUND) << text_of(copied);
  ASSERT_EQ(run_program(dir.path, "pelmo_job_runner pack T.DBF", &out), 0) << out;
  CheckReport packed;
  EXPECT_EQ(check_database(dbf.c_str(), &packed, &why), CHECK_SOUND) << text_of(packed);
  EXPECT_EQ(packed.summary.deleted, 0);
  // A new database and a cleared one, made by the job work.
  ASSERT_EQ(run_program(dir.path, "pelmo new '" + dir.file("N.DBF") + "'", &out), 0) << out;
  CheckReport made;
  EXPECT_EQ(check_database(dir.file("N.DBF").c_str(), &made, &why), CHECK_SOUND) << text_of(made);
  ASSERT_EQ(run_program(dir.path, "pelmo clear '" + dbf + "'", &out), 0) << out;
  CheckReport cleared;
  EXPECT_EQ(check_database(dbf.c_str(), &cleared, &why), CHECK_SOUND) << text_of(cleared);
  // Only the caption and the help record are left after a clear.
  EXPECT_EQ(cleared.summary.records, 2);
}

TEST_F(CheckTest, FilesKeepTheirBytesAndTimes) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
  };
  // The steps are stored as functions because they must run after the loop has rebuilt the
  // database. DAMAGES[17] goes by position: an entry put in before it changes which damage is
  // tested.
  const Case cases[] = {
      {"sound", [] {}},
      // A header whose day is 0 is one the table engine rewrites at close.
      {"header day 0", [this] { patch(dbf, 3, std::string(1, '\0')); }},
      {"damaged", [this] { DAMAGES[17].apply(dbf, dbt); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
    c.prepare();
    // Taken after prepare, which itself changes the files, so that only what the two checks do is
    // compared.
    const FileState table = file_state(dbf), memo = file_state(dbt);
    std::string out;
    // The status is not looked at, as it differs between the cases; only the files matter here.
    run_program(dir.path, "pelmo check T.DBF", &out);
    run_program(dir.path, "pelmo check --json T.DBF", &out);
    EXPECT_TRUE(same_state(file_state(dbf), table));
    EXPECT_TRUE(same_state(file_state(dbt), memo));
  }
}

TEST_F(CheckTest, CommandLineStatusAndJson) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  std::string out, err;
  EXPECT_EQ(run_program(dir.path, "pelmo check T.DBF", &out, &err), 0) << err;
  EXPECT_NE(out.find("T.DBF: sound"), std::string::npos) << out;

  // Also picked by position; the record number, kind and field expected below belong to this
  // entry.
  DAMAGES[18].apply(dbf, dbt);  // record 7 shares record 3's text
  // The option comes after the file name here and before it in the test above; both orders have to
  // work.
  EXPECT_EQ(run_program(dir.path, "pelmo check T.DBF --json", &out, &err), 1) << err;
  EXPECT_NE(out.find("\"status\":\"problems\""), std::string::npos) << out;
  EXPECT_NE(out.find("{\"kind\":\"memo-shared\",\"record\":7,\"field\":\"SOURCELIST\",\"message\":"), std::string::npos)
      << out;
  EXPECT_NE(out.find("\"active\":7,\"deleted\":1"), std::string::npos) << out;
  EXPECT_EQ(run_program(dir.path, "pelmo check T.DBF", &out, &err), 1) << err;
  EXPECT_NE(out.find("record 7, SOURCELIST: block"), std::string::npos) << out;

  const struct {
    const char* args;
    int status;
  } cannot[] = {
      {"pelmo check MISSING.DBF", 2},
      {"pelmo check T.DBF extra.DBF", 2},
      {"pelmo check --frobnicate T.DBF", 2},
      {"pelmo check", 2},
  };
  // T.DBF is still damaged at this point, so a 2 and not a 1 shows that a wrong command line is
  // refused whatever state the database is in.
  for (const auto& c : cannot) EXPECT_EQ(run_program(dir.path, c.args, &out, &err), c.status) << c.args;
  // Comes last because the database cannot be checked from here on. A missing memo file gives 2, a
  // check that could not be made, and not 1, problems found.
  unlink(dbt.c_str());
  EXPECT_EQ(run_program(dir.path, "pelmo check T.DBF", &out, &err), 2);
  EXPECT_NE(err.find("T.DBT"), std::string::npos) << err;
}

}  // namespace

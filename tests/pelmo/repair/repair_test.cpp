// pelmo repair: one damaged database per kind of problem that check reports
// (and the damage real catalogues meet: a torn append, a memo file cut
// short, a memo header overwritten by a text), each mended so that check
// calls it sound and the job commands take it, with every record and text
// that check called whole byte for byte as it was, and every other byte of
// the old files in the new ones or in the kept file.  A sound database is
// only read; a dry run writes nothing; -o writes the same repair elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "db/layout.h"
#include "db/memo.h"
#include "host/file.h"
#include "host/file_lock.h"
#include "pelmo/damage_fixture.h"
#include "pelmo/pelmo_fixture.h"
#include "pelmo/read/check.h"
#include "pelmo/repair/repair_plan.h"
#include "support/hostile_name.h"
#include "support/memo_bytes.h"

namespace fs = std::filesystem;

namespace {

std::string problems_of(const CheckReport& r) {
  std::string s;
  for (const CheckProblem& p : r.problems)
    s += std::string(check_kind_name(p.kind)) + " record " + std::to_string(p.record) + ": " + check_problem_text(p) +
         "\n";
  return s + r.not_pelmora;
}

// Every file of dir with its bytes and times.
std::map<std::string, FileState> snapshot(const std::string& dir) {
  std::map<std::string, FileState> all;
  for (const auto& e : fs::directory_iterator(dir)) all[e.path().filename().string()] = file_state(e.path().string());
  return all;
}

bool same_files(const std::map<std::string, FileState>& a, const std::map<std::string, FileState>& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [name, state] : a) {
    auto it = b.find(name);
    if (it == b.end() || !same_state(state, it->second)) return false;
  }
  return true;
}

bool holds(const std::string& kept, const std::string& bytes) { return kept.find(bytes) != std::string::npos; }

// "" when every byte of the old files is in the new ones at its place or in
// the kept file, else what is missing.  The table's date and count may
// change, and the memo file's next block and the 1Ah that ends it.
std::string lost_bytes(const std::string& old_dbf, const std::string& old_dbt, const std::string& dbf,
                       const std::string& dbt, const std::string& kept) {
  std::string lost;
  if (old_dbf.substr(0, 1) + old_dbf.substr(8, LAYOUT_HEADER_LENGTH - 8) !=
          dbf.substr(0, 1) + dbf.substr(8, LAYOUT_HEADER_LENGTH - 8) &&
      !holds(kept, old_dbf.substr(0, LAYOUT_HEADER_LENGTH)))
    lost += "the table's header\n";
  const size_t whole = (old_dbf.size() - LAYOUT_HEADER_LENGTH) / LAYOUT_RECORD_LENGTH;
  for (size_t n = 1; n <= whole; ++n) {
    const size_t at = flag_at(static_cast<int64_t>(n));
    const std::string record = old_dbf.substr(at, LAYOUT_RECORD_LENGTH);
    if (dbf.compare(at, LAYOUT_RECORD_LENGTH, record) != 0 && !holds(kept, record))
      lost += "record " + std::to_string(n) + "\n";
  }
  const size_t tail_at = LAYOUT_HEADER_LENGTH + whole * LAYOUT_RECORD_LENGTH;
  const std::string tail = old_dbf.substr(tail_at);
  if (!tail.empty() && dbf.compare(tail_at, tail.size(), tail) != 0 && !holds(kept, tail) &&
      !(tail[0] == '\x1A' && (tail.size() == 1 || holds(kept, tail.substr(1)))))
    lost += "the table's last " + std::to_string(tail.size()) + " bytes\n";
  if (old_dbt.compare(4, DBT_BLOCK - 4, dbt, 4, DBT_BLOCK - 4) != 0 && !holds(kept, old_dbt.substr(0, DBT_BLOCK)))
    lost += "the memo file's header block\n";
  const size_t body = old_dbt.size() - DBT_BLOCK - 1;
  if (old_dbt.compare(DBT_BLOCK, body, dbt, DBT_BLOCK, body) != 0) lost += "memo bytes of the old texts\n";
  if (old_dbt.back() != '\x1A' && dbt[old_dbt.size() - 1] != old_dbt.back()) lost += "the memo file's last byte\n";
  return lost;
}

// "" when each record check found nothing wrong with, and the text it
// names, is byte for byte as it was.
std::string changed_whole(const CheckReport& before, const std::string& old_dbf, const std::string& old_dbt,
                          const std::string& dbf, const std::string& dbt) {
  std::set<int64_t> named;
  for (const CheckProblem& p : before.problems) named.insert(p.record);
  std::string changed;
  const int64_t whole = before.summary.checked;
  for (int64_t n = 1; n <= whole; ++n) {
    if (named.count(n)) continue;
    const size_t at = flag_at(n);
    if (dbf.compare(at, LAYOUT_RECORD_LENGTH, old_dbf, at, LAYOUT_RECORD_LENGTH) != 0) {
      changed += "record " + std::to_string(n) + "\n";
    } else if (n >= LAYOUT_HELP_RECORD) {
      const int32_t block = block_of(old_dbf, n);
      if (memo_text_at(dbt, block) != memo_text_at(old_dbt, block))
        changed += "the text of record " + std::to_string(n) + "\n";
    }
  }
  return changed;
}

struct Story {
  const char* name;
  std::function<void(const std::string& dbf, const std::string& dbt)> apply;
  const char* kind;  // a change the repair must list: its kind and record
  int64_t record;
};

// Damage real catalogues meet, beyond one problem of each kind.
const std::vector<Story>& stories() {
  static const std::vector<Story> all = {
      // An append cut off by a crash: three records and part of a fourth
      // written, the header's count not.
      {"torn append",
       [](auto& dbf, auto&) {
         cut(dbf, flag_at(9));
         append(dbf, std::string(120, 'Z'));
         patch(dbf, 4, "\x05");
       },
       "past-count", 6},
      // A memo file cut in record 4's text: the header's next block lies
      // past its end, that text has lost its end, and the texts of records 5
      // to 8 are gone.
      {"memo file cut short",
       [](auto& dbf, auto& dbt) {
         cut(dbt, static_cast<int64_t>(block_of(read_file_bytes(dbf), 4)) * DBT_BLOCK + 600);
       },
       "memo-header", 0},
      {"memo header overwritten by a text", [](auto&, auto& dbt) { patch(dbt, 0, std::string(DBT_BLOCK, 'T')); },
       "memo-header", 0},
      {"pointer past the end of the memo file",
       [](auto& dbf, auto&) { patch(dbf, field_at(5, SOURCELIST), pointer(99999)); }, "memo-past-next", 5},
      {"no record at all",
       [](auto& dbf, auto&) {
         cut(dbf, LAYOUT_HEADER_LENGTH);
         append(dbf, "\x1A");
         patch(dbf, 4, std::string(4, '\0'));
       },
       "caption-missing", 1},
      {"header of day 0", [](auto& dbf, auto&) { patch(dbf, 3, std::string(1, '\0')); }, "header-date", 0},
      {"several at once",
       [](auto& dbf, auto&) {
         patch(dbf, flag_at(4), "?");
         patch(dbf, field_at(6, SOURCELIST), "          ");
         patch(dbf, field_at(7, SOURCELIST), pointer(block_of(read_file_bytes(dbf), 3)));
         append(dbf, "left over");
       },
       "memo-shared", 7},
      // The help record overwritten by a file record: rebuilt, and the text
      // that record named kept aside.
      {"help record overwritten",
       [](auto& dbf, auto&) {
         const std::string all = read_file_bytes(dbf);
         patch(dbf, flag_at(2), all.substr(flag_at(3), LAYOUT_RECORD_LENGTH));
       },
       "help-name", 2},
      // A torn append whose record 7 names a text without an end mark that
      // runs into the text record 5 names, which check saw whole as it
      // judges only the records the header counts: record 5 keeps its text,
      // record 7 gets a copy of its own.
      {"a record taken in runs into a text check saw whole",
       [](auto& dbf, auto& dbt) {
         const std::string memo = read_file_bytes(dbt);
         const int64_t x = (static_cast<int64_t>(memo.size()) + DBT_BLOCK - 1) / DBT_BLOCK;
         append(dbt, std::string(x * DBT_BLOCK - memo.size(), '\0') + std::string(DBT_BLOCK, 'A') + "own text\x1A\x1A");
         const uint32_t next = static_cast<uint32_t>(x + 2);
         patch(dbt, 0, std::string{static_cast<char>(next), static_cast<char>(next >> 8), '\0', '\0'});
         patch(dbf, field_at(5, SOURCELIST), pointer(x + 1));
         patch(dbf, field_at(7, SOURCELIST), pointer(x));
         patch(dbf, 4, "\x05");
       },
       "memo-unterminated", 7},
  };
  return all;
}

class RepairTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("T.DBF"), dbt = dir.file("T.DBT");

  // Damage the small database, repair it, and hold the repair to its
  // promises.  kind and record: a change the repair must list.
  void repair_and_judge(const std::function<void(const std::string&, const std::string&)>& damage,
                        const std::string& kind, int64_t record) {
    ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
    damage(dbf, dbt);
    const std::string old_dbf = read_file_bytes(dbf), old_dbt = read_file_bytes(dbt);
    CheckReport before;
    std::string why;
    check_database(dbf.c_str(), &before, &why);
    const auto files = snapshot(dir.path);

    std::string out, err;
    ASSERT_EQ(run_program(dir.path, "pelmo repair --dry-run --json T.DBF", &out, &err), 0) << err;
    const std::string change =
        "{\"kind\":\"" + kind + "\",\"record\":" + (record > 0 ? std::to_string(record) : std::string("null"));
    EXPECT_NE(out.find(change), std::string::npos) << out;
    EXPECT_NE(out.find("\"status\":\"dry-run\""), std::string::npos) << out;
    EXPECT_TRUE(same_files(snapshot(dir.path), files)) << "the dry run wrote";

    ASSERT_EQ(run_program(dir.path, "pelmo repair T.DBF", &out, &err), 0) << err;
    EXPECT_NE(out.find("T.DBF: repaired"), std::string::npos) << out;
    const std::string new_dbf = read_file_bytes(dbf), new_dbt = read_file_bytes(dbt);
    const std::string kept = read_file_bytes(dir.file("T.DBF.kept"));
    EXPECT_EQ(out.find("T.DBF.kept") != std::string::npos, fs::exists(dir.file("T.DBF.kept"))) << out;

    CheckReport after;
    EXPECT_EQ(check_database(dbf.c_str(), &after, &why), CHECK_SOUND) << problems_of(after) << why << "\n" << out;
    EXPECT_EQ(changed_whole(before, old_dbf, old_dbt, new_dbf, new_dbt), "") << problems_of(before);
    EXPECT_EQ(lost_bytes(old_dbf, old_dbt, new_dbf, new_dbt, kept), "") << out;
    for (const auto& e : fs::directory_iterator(dir.path)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "T.DBF" || name == "T.DBT" || name == "T.DBF.kept") << name << " left behind";
    }

    // Mended: a second repair finds nothing to do, and the jobs take it.
    const auto repaired = snapshot(dir.path);
    ASSERT_EQ(run_program(dir.path, "pelmo repair T.DBF", &out, &err), 0) << err;
    EXPECT_NE(out.find("T.DBF: sound, nothing to repair"), std::string::npos) << out;
    EXPECT_TRUE(same_files(snapshot(dir.path), repaired)) << "a sound database was written";
    if (after.summary.records > LAYOUT_HELP_RECORD) {
      EXPECT_EQ(run_program(dir.path, "pelmo compact \"$PWD/T.DBF\" \"$PWD/C.DBF\"", &out, &err), 0) << err;
      CheckReport copied;
      EXPECT_EQ(check_database(dir.file("C.DBF").c_str(), &copied, &why), CHECK_SOUND) << problems_of(copied);
    } else {
      // A database of its caption and help records alone is one the copy
      // refuses by its own rule.
      EXPECT_EQ(run_program(dir.path, "pelmo compact \"$PWD/T.DBF\" \"$PWD/C.DBF\"", &out, &err), 1);
      EXPECT_NE(err.find("holds no file records"), std::string::npos) << err;
    }
    EXPECT_EQ(run_program(dir.path, "pelmo pack \"$PWD/T.DBF\"", &out, &err), 0) << err;
    fs::remove(dir.file("C.DBF"));
    fs::remove(dir.file("C.DBT"));
    fs::remove(dir.file("T.DBF.kept"));
  }
};

TEST_F(RepairTest, EachKindOfDamageIsMendedAndNothingIsLost) {
  std::set<int> kinds;
  for (const Damage& d : DAMAGES) {
    SCOPED_TRACE(d.name);
    // The records a repair adds are named by their number.
    const int64_t record = d.kind == CHECK_HELP_MISSING ? LAYOUT_HELP_RECORD : d.record;
    repair_and_judge(d.apply, repair_kind_name(d.kind), record);
    kinds.insert(d.kind);
  }
  for (const Story& s : stories()) {
    SCOPED_TRACE(s.name);
    repair_and_judge(s.apply, s.kind, s.record);
    for (int kind = 0; kind < REPAIR_KIND_COUNT; ++kind)
      if (s.kind == std::string(repair_kind_name(kind))) kinds.insert(kind);
  }
  // Why: a kind that check learns must get its damage here too.
  for (int kind = 0; kind < REPAIR_KIND_COUNT; ++kind) {
    EXPECT_TRUE(kinds.count(kind)) << repair_kind_name(kind) << " has no damage";
  }
}

TEST_F(RepairTest, TheKeptFileHoldsWhatTheRepairedDatabaseCannot) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  const std::string record8 = read_file_bytes(dbf).substr(flag_at(8), 100);
  cut(dbf, flag_at(8) + 100);
  const std::string header = read_file_bytes(dbf).substr(0, LAYOUT_HEADER_LENGTH);
  patch(dbf, LAYOUT_HEADER_LENGTH - 1, " ");
  write_file_bytes(dir.file("T.DBF.kept"), "someone else's");
  std::string out, err;
  ASSERT_EQ(run_program(dir.path, "pelmo repair T.DBF", &out, &err), 0) << err;
  EXPECT_EQ(read_file_bytes(dir.file("T.DBF.kept")), "someone else's");
  const std::string kept = read_file_bytes(dir.file("T.DBF.kept.2"));
  EXPECT_NE(out.find("is in T.DBF.kept.2 ("), std::string::npos) << out;
  EXPECT_NE(kept.find("--- what followed the last record (table bytes 1711 to 1810) (100 bytes)\n" + record8 + "\n"),
            std::string::npos)
      << kept;
  std::string old_header = header;
  old_header[LAYOUT_HEADER_LENGTH - 1] = ' ';
  EXPECT_NE(kept.find("--- the table's header as it was (table bytes 0 to 352) (353 bytes)\n" + old_header + "\n"),
            std::string::npos)
      << kept;
  EXPECT_EQ(kept.rfind("pelmo repair: bytes of T.DBF that the repaired database does not hold", 0), 0u) << kept;
}

TEST_F(RepairTest, SoundDatabasesAreOnlyRead) {
  const SampleDb cases[] = {small_db(), SampleDb{}, sample_generate(300, 5, SAMPLE_MEMO_MIXED, 7)};
  for (const SampleDb& db : cases) {
    ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
    const auto files = snapshot(dir.path);
    std::string out, err;
    ASSERT_EQ(run_program(dir.path, "pelmo repair T.DBF", &out, &err), 0) << err;
    EXPECT_EQ(out, "T.DBF: sound, nothing to repair\n");
    ASSERT_EQ(run_program(dir.path, "pelmo repair --json T.DBF", &out, &err), 0) << err;
    EXPECT_NE(out.find("\"status\":\"sound\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"changes\":[]"), std::string::npos) << out;
    EXPECT_TRUE(same_files(snapshot(dir.path), files));
  }
}

// A memo header whose next block is too small makes check call every text
// past it; the repair goes by the file's size and keeps every pointer.
TEST_F(RepairTest, AMemoHeaderThatIsTooSmallCostsNoRecordItsText) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  patch(dbt, 0, std::string("\x02\x00\x00\x00", 4));
  const std::string old_dbf = read_file_bytes(dbf);
  std::string out, err;
  ASSERT_EQ(run_program(dir.path, "pelmo repair T.DBF", &out, &err), 0) << err;
  EXPECT_EQ(read_file_bytes(dbf), old_dbf) << "the table needed no change";
  EXPECT_EQ(out.find("record "), std::string::npos) << out;
  CheckReport after;
  std::string why;
  EXPECT_EQ(check_database(dbf.c_str(), &after, &why), CHECK_SOUND) << problems_of(after);
}

// A memo file whose texts have all lost their end marks: each record keeps
// the text it had (as the export reads it, up to where the next begins),
// not an empty one.
TEST_F(RepairTest, TextsThatLostTheirEndMarksStayWithTheirRecords) {
  const SampleDb db = small_db();
  ASSERT_EQ(sample_build(dbf.c_str(), db), 0);
  std::string m = read_file_bytes(dbt);
  for (size_t i = DBT_BLOCK; i < m.size(); ++i)
    if (m[i] == '\x1A') m[i] = '~';
  write_file_bytes(dbt, m);
  std::string out, err;
  ASSERT_EQ(run_program(dir.path, "pelmo repair T.DBF", &out, &err), 0) << err;
  CheckReport after;
  std::string why;
  EXPECT_EQ(check_database(dbf.c_str(), &after, &why), CHECK_SOUND) << problems_of(after);
  const std::string t = read_file_bytes(dbf), now = read_file_bytes(dbt);
  for (int64_t n = 3; n <= 8; ++n) {
    SCOPED_TRACE(n);
    std::string want = db.records[static_cast<size_t>(n - 3)].memo + "~";
    const std::string text = memo_text_at(now, block_of(t, n));
    EXPECT_EQ(text.substr(0, want.size()), want);
    // No padding of the old block comes with it, and it ends with its mark.
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text.back(), '\x1A');
  }
}

// A header length that is not 353 is the damage, or says where the records
// truly start (a program that keeps 263 bytes after the descriptors, as
// Visual FoxPro does): the records tell which.
TEST_F(RepairTest, TheRecordsAreTakenFromWhereTheyStand) {
  struct Case {
    const char* name;
    size_t gap;  // bytes put between the descriptors and record 1
    uint16_t header_length;
  };
  const Case cases[] = {{"a gap of 263 bytes", 263, LAYOUT_HEADER_LENGTH + 263}, {"a length of 400, no gap", 0, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
    const std::string sound = read_file_bytes(dbf);
    std::string t = sound;
    t.insert(LAYOUT_HEADER_LENGTH, std::string(c.gap, '\0'));
    t[8] = static_cast<char>(c.header_length & 0xFF);
    t[9] = static_cast<char>(c.header_length >> 8);
    write_file_bytes(dbf, t);
    std::string out, err;
    ASSERT_EQ(run_program(dir.path, "pelmo repair T.DBF", &out, &err), 0) << err;
    CheckReport after;
    std::string why;
    EXPECT_EQ(check_database(dbf.c_str(), &after, &why), CHECK_SOUND) << problems_of(after);
    const std::string now = read_file_bytes(dbf);
    EXPECT_EQ(now.substr(LAYOUT_HEADER_LENGTH), sound.substr(LAYOUT_HEADER_LENGTH)) << "the records moved";
    const std::string kept = read_file_bytes(dir.file("T.DBF.kept"));
    EXPECT_TRUE(holds(kept, t.substr(0, LAYOUT_HEADER_LENGTH))) << "the old header is not kept";
    if (c.gap > 0) {
      EXPECT_NE(kept.find("--- the bytes between the header and record 1 (table bytes 353 to 615) (263 bytes)\n" +
                          std::string(c.gap, '\0')),
                std::string::npos);
    }
    fs::remove(dir.file("T.DBF.kept"));
  }
}

TEST_F(RepairTest, OutputWritesTheSameRepairUnderNewNames) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  DAMAGES[18].apply(dbf, dbt);  // record 7 shares record 3's text
  append(dbf, "junk");
  const auto files = snapshot(dir.path);
  std::string out, err;
  ASSERT_EQ(run_program(dir.path, "pelmo repair T.DBF -o \"$PWD/N.DBF\"", &out, &err), 0) << err;
  EXPECT_NE(out.find("T.DBF: repaired, 2 changes into "), std::string::npos) << out;
  EXPECT_NE(out.find("N.DBF.kept"), std::string::npos) << out;
  for (const auto& [name, state] : files) EXPECT_TRUE(same_state(file_state(dir.file(name)), state)) << name;
  const std::string n_dbf = read_file_bytes(dir.file("N.DBF")), n_dbt = read_file_bytes(dir.file("N.DBT"));
  const std::string n_kept = read_file_bytes(dir.file("N.DBF.kept"));
  ASSERT_EQ(run_program(dir.path, "pelmo repair T.DBF", &out, &err), 0) << err;
  EXPECT_EQ(read_file_bytes(dbf), n_dbf);
  EXPECT_EQ(read_file_bytes(dbt), n_dbt);
  EXPECT_EQ(read_file_bytes(dir.file("T.DBF.kept")), n_kept);

  // A sound database is copied; names that are taken are refused.
  ASSERT_EQ(run_program(dir.path, "pelmo repair T.DBF -o \"$PWD/S.DBF\"", &out, &err), 0) << err;
  EXPECT_NE(out.find("sound, nothing to repair; copied to"), std::string::npos) << out;
  EXPECT_EQ(read_file_bytes(dir.file("S.DBF")), n_dbf);
  EXPECT_EQ(read_file_bytes(dir.file("S.DBT")), n_dbt);
  EXPECT_EQ(run_program(dir.path, "pelmo repair T.DBF -o \"$PWD/N.DBF\"", &out, &err), 1);
  EXPECT_NE(err.find("already exists"), std::string::npos) << err;
  write_file_bytes(dir.file("M.DBT"), "texts of another table");
  EXPECT_EQ(run_program(dir.path, "pelmo repair T.DBF -o \"$PWD/M.DBF\"", &out, &err), 1);
  EXPECT_EQ(read_file_bytes(dir.file("M.DBT")), "texts of another table");
  EXPECT_FALSE(fs::exists(dir.file("M.DBF")));
}

TEST_F(RepairTest, RefusalsLeaveEverythingAsItWas) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string command;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"the memo file missing", [&] { fs::remove(dbt); }, "pelmo repair T.DBF", 2,
       "its memo file T.DBT cannot be read"},
      {"a memo file shorter than its header", [&] { cut(dbt, 100); }, "pelmo repair T.DBF", 2,
       "shorter than a memo header"},
      {"a table of other fields",
       [&] {
         patch(dbf, 32, std::string("NAME\0\0\0\0\0\0\0", 11));
         patch(dbf, 64, std::string("SIZE\0\0\0\0\0\0\0", 11));
       },
       "pelmo repair T.DBF", 2,
       "is no Pelmora table: field 1 is NAME of type C, a Pelmora table has FILENAME of type C"},
      {"a table name without .DBF",
       [&] {
         fs::rename(dbf, dir.file("T.TAB"));
         fs::rename(dbt, dir.file("T.TAT"));
       },
       "pelmo repair T.TAB", 1, "the name does not contain .DBF"},
      {"a symbolic link",
       [&] {
         fs::rename(dbf, dir.file("R.DBF"));
         fs::create_symlink("R.DBF", dbf);
         patch(dir.file("R.DBF"), 3, std::string(1, '\0'));
       },
       "pelmo repair T.DBF", 2, "not a regular file of its own name"},
      {"a bad command line", [] {}, "pelmo repair T.DBF --frobnicate", 2, "unknown option"},
      {"two databases", [] {}, "pelmo repair T.DBF U.DBF", 2, "more than one database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(dir.path)) fs::remove(e.path());
    ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
    patch(dbf, flag_at(4), "?");
    c.prepare();
    const auto files = snapshot(dir.path);
    std::string out, err;
    EXPECT_EQ(run_program(dir.path, c.command, &out, &err), c.status) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_TRUE(same_files(snapshot(dir.path), files));
  }
}

// A table or memo name that is no regular file of its own (a link, a FIFO,
// a socket, a device, a directory) is a database that cannot be used: repair
// refuses it with status 2, as clear, which writes both files too, and
// leaves the name and what it leads to as they were.
TEST_F(RepairTest, ANameThatIsNoRegularFileOfItsOwnIsRefusedWithStatus2AsClearRefusesIt) {
  for (const bool memo_name : {false, true}) {
    for (const HostileCase& c : hostile_cases()) {
      if (c.kind == HOSTILE_HARD_LINK) continue;  // a second name is a regular file of its own name
      SCOPED_TRACE(std::string(memo_name ? "the memo file: " : "the table: ") + c.what);
      for (const auto& e : fs::directory_iterator(dir.path)) fs::remove_all(e.path());
      ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
      patch(dbf, flag_at(4), "?");
      const std::string name = memo_name ? dbt : dbf, victim = dir.file("VICTIM");
      fs::remove(name);
      ASSERT_EQ(make_hostile(c.kind, name, victim), "");
      const NameSnapshot name_before = snapshot_name(name), victim_before = snapshot_name(victim);
      const NameSnapshot other_before = snapshot_name(memo_name ? dbf : dbt);
      std::string out, err, clear_err;
      const int cleared = run_program(dir.path, "pelmo clear T.DBF", &out, &clear_err);
      EXPECT_EQ(run_program(dir.path, "pelmo repair T.DBF", &out, &err), cleared) << err << clear_err;
      EXPECT_EQ(cleared, 2) << clear_err;
      EXPECT_EQ(err.rfind("pelmo repair: T.DBF: ", 0), 0u) << err;
      EXPECT_EQ(out, "");
      EXPECT_EQ(snapshot_difference(name_before, snapshot_name(name)), "");
      EXPECT_EQ(snapshot_difference(victim_before, snapshot_name(victim)), "");
      EXPECT_EQ(snapshot_difference(other_before, snapshot_name(memo_name ? dbf : dbt)), "");
      std::set<std::string> names;
      for (const auto& e : fs::directory_iterator(dir.path)) names.insert(e.path().filename().string());
      EXPECT_EQ(names, (std::set<std::string>{"T.DBF", "T.DBT", "VICTIM"})) << "a file of the repair is left";
    }
  }
}

TEST_F(RepairTest, ATableInUseIsRefusedUnlessTheWaitOutlastsIt) {
  ASSERT_EQ(sample_build(dbf.c_str(), small_db()), 0);
  patch(dbf, flag_at(4), "?");
  const auto files = snapshot(dir.path);
  HostLockResult lock = HOST_LOCK_FAILED;
  const int fd = host_open_locked(dbf.c_str(), HOST_OPEN_READING, HOST_LOCK_SHARED, 0, &lock);
  ASSERT_GE(fd, 0);
  std::string out, err;
  EXPECT_EQ(run_program(dir.path, "pelmo repair T.DBF", &out, &err), 3);
  EXPECT_EQ(err, "pelmo repair: T.DBF is in use by another process\n");
  EXPECT_TRUE(same_files(snapshot(dir.path), files));
  // A dry run only reads: a reader's lock does not stop it.
  EXPECT_EQ(run_program(dir.path, "pelmo repair --dry-run T.DBF", &out, &err), 0) << err;
  EXPECT_NE(out.find("record 4: deletion flag 3Fh is set to a space"), std::string::npos) << out;
  host_file_close(fd);
  EXPECT_EQ(run_program(dir.path, "pelmo repair T.DBF", &out, &err), 0) << err;
}

// What check calls a table of another kind the repair refuses with check's
// reason, for each real table of other programs.
TEST_F(RepairTest, ForeignTablesAreRefusedWithTheCheckReason) {
  const std::string data = PELMO_TEST_DIR "/../foreign/data";
  int refused = 0;
  for (const auto& e : fs::directory_iterator(data)) {
    if (e.path().extension() != ".dbf") continue;
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    for (const auto& f : fs::directory_iterator(dir.path)) fs::remove_all(f.path());
    for (const auto& f : fs::directory_iterator(data)) fs::copy_file(f.path(), dir.file(f.path().filename().string()));
    CheckReport report;
    std::string why;
    const int status = check_database(dir.file(name).c_str(), &report, &why);
    const auto files = snapshot(dir.path);
    std::string out, err;
    const int repaired = run_program(dir.path, "pelmo repair " + name, &out, &err);
    EXPECT_TRUE(repaired == 1 || repaired == 2) << err;
    if (status != CHECK_UNREADABLE && !report.not_pelmora.empty()) {
      EXPECT_NE(err.find(name + ": is no Pelmora table: " + report.not_pelmora + "\n"), std::string::npos) << err;
      ++refused;
    }
    EXPECT_TRUE(same_files(snapshot(dir.path), files));
  }
  EXPECT_GE(refused, 20);
}

}  // namespace

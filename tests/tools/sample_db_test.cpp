// The sample builder: the direct writer gives the engine's bytes, the files
// read back through the engines, and the generator is deterministic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/sjis_lead.h"
#include "support/temp_dir.h"
#include "tools/sample_db.h"

namespace {

std::string text_of(size_t n) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

SampleRecord record(const std::string& name, const std::string& memo, char flag = ' ') {
  SampleRecord r;
  r.flag = flag;
  r.fields[0] = name;
  r.fields[4] = "漢字のテキスト";
  r.memo = memo;
  return r;
}

// Every kind of record and memo text the writers treat differently.
SampleDb varied_db() {
  SampleDb db;
  db.captions[1] = "名前";
  db.caption_flag_marked = true;
  db.help_flag = '*';
  db.records.push_back(record("A.TXT", "short"));
  db.records.push_back(record("B.TXT", "", '*'));              // an empty text: one 1Ah
  db.records.push_back(record("C.TXT", text_of(511)));         // fills its block exactly
  db.records.push_back(record("D.TXT", text_of(1500), '\0'));  // 3 blocks, any flag byte
  db.records.push_back(record("E.TXT", std::string("ab\x1A"
                                                   "cd")));  // cut at its 1Ah
  SampleRecord blank = record("F.TXT", "ignored");
  blank.blank_sourcelist = true;
  db.records.push_back(blank);
  SampleRecord raw;
  raw.raw_image = std::string(193, 'R');
  raw.flag = '*';
  db.records.push_back(raw);
  db.records.push_back(record("TOOLONGNAME.TXT", text_of(SAMPLE_MEMO_MAX)));
  return db;
}

class SampleBuild : public ::testing::Test {
 protected:
  TempDir dir;
  std::string engine = dir.file("ENGINE.DBF");
  std::string direct = dir.file("direct.dbf");
};

TEST_F(SampleBuild, TheDirectWriterGivesTheEngineBytes) {
  struct Case {
    const char* name;
    SampleDb db;
  } cases[] = {{"varied", varied_db()}, {"no file records", SampleDb{}}, {"no help record", varied_db()}};
  cases[2].db.help_record = false;
  for (const Case& c : cases) {
    ASSERT_EQ(sample_build_engine(engine.c_str(), c.db), DB_OK) << c.name;
    ASSERT_EQ(sample_build_direct(direct.c_str(), c.db), DB_OK) << c.name;
    std::string table = read_file_bytes(engine);
    EXPECT_EQ(read_file_bytes(direct), table) << c.name;
    EXPECT_EQ(read_file_bytes(dir.file("direct.dbt")), read_file_bytes(dir.file("ENGINE.DBT"))) << c.name;
    size_t records = 1 + (c.db.help_record ? 1 : 0) + c.db.records.size();
    EXPECT_EQ(table.size(), 353 + records * 194 + 1) << c.name;
  }
}

TEST_F(SampleBuild, GeneratedFilesMatchTheEngineFromTheDirectThresholdOn) {
  int32_t n = static_cast<int32_t>(SAMPLE_DIRECT_MIN);
  ASSERT_EQ(sample_build_engine(engine.c_str(), sample_generate(n, 7, SAMPLE_MEMO_MIXED, 3)), DB_OK);
  ASSERT_EQ(sample_build_generated(direct.c_str(), n, 7, SAMPLE_MEMO_MIXED, 3), DB_OK);
  EXPECT_TRUE(read_file_bytes(direct) == read_file_bytes(engine));
  EXPECT_TRUE(read_file_bytes(dir.file("direct.dbt")) == read_file_bytes(dir.file("ENGINE.DBT")));
}

TEST_F(SampleBuild, RecordsAndTextsReadBack) {
  SampleDb db = varied_db();
  ASSERT_EQ(sample_build(engine.c_str(), db), DB_OK);
  DbTable table{};
  ASSERT_EQ(db_open(engine.c_str(), &table), DB_OK);
  DbMemo memo{};
  ASSERT_EQ(dbt_open(dir.file("ENGINE.DBT").c_str(), &memo), DB_OK);
  EXPECT_EQ(db_reccount(&table), 2 + static_cast<int32_t>(db.records.size()));
  char image[LAYOUT_IMAGE_LENGTH];

  ASSERT_EQ(db_read(&table, 1, image), DB_OK);
  EXPECT_EQ(db_is_deleted(&table), 1);
  EXPECT_EQ(std::string(image + 63, 30), std::string("名前") + std::string(26, ' '));
  EXPECT_EQ(std::string(image + 33, 30), LAYOUT_CAPTIONS[0]);

  ASSERT_EQ(db_read(&table, 2, image), DB_OK);
  EXPECT_EQ(table.current_flag, '*');
  EXPECT_EQ(std::string(image, 193), sample_help_image());
  int32_t length = 0;
  ASSERT_EQ(dbt_length(&memo, dbt_field_block(image + 183), &length), DB_OK);
  EXPECT_EQ(length, static_cast<int32_t>(std::strlen(LAYOUT_HELP_TEXT)) + 1);

  struct Expect {
    int32_t record;
    char flag;
    std::string memo;  // exported text; empty: SOURCELIST blank
  } cases[] = {
      {3, ' ', "short\x1A"}, {4, '*', "\x1A"}, {5, ' ', text_of(511) + "\x1A"}, {6, '\0', text_of(1500) + "\x1A"},
      {7, ' ', "ab\x1A"},    {8, ' ', ""}};
  for (const Expect& c : cases) {
    ASSERT_EQ(db_read(&table, c.record, image), DB_OK) << "record " << c.record;
    EXPECT_EQ(table.current_flag, c.flag) << "record " << c.record;
    int32_t block = dbt_field_block(image + 183);
    if (c.memo.empty()) {
      EXPECT_EQ(std::string(image + 183, 10), std::string(10, ' ')) << "record " << c.record;
      continue;
    }
    std::string out = dir.file("OUT");
    int32_t written = 0;
    ASSERT_EQ(dbt_export(&memo, block, out.c_str(), &written), DB_OK) << "record " << c.record;
    EXPECT_EQ(read_file_bytes(out), c.memo) << "record " << c.record;
  }
  ASSERT_EQ(db_read(&table, 9, image), DB_OK);
  EXPECT_EQ(std::string(image, 193), std::string(193, 'R'));
  ASSERT_EQ(db_read(&table, 10, image), DB_OK);
  EXPECT_EQ(std::string(image, 12), "TOOLONGNAME.") << "values are cut to their field";
  EXPECT_EQ(std::string(image + 33, 30), std::string("漢字のテキスト") + std::string(16, ' ')) << "left-aligned";
  dbt_close(&memo);
  db_close(&table);
}

TEST_F(SampleBuild, AMemoTextTooLongForOneStoreIsRefusedBeforeWriting) {
  SampleDb db;
  db.records.push_back(record("A", text_of(SAMPLE_MEMO_MAX + 1)));
  EXPECT_EQ(sample_build_engine(engine.c_str(), db), DB_ERR_FORMAT);
  EXPECT_EQ(sample_build_direct(direct.c_str(), db), DB_ERR_FORMAT);
  EXPECT_EQ(read_file_bytes(engine), "");
  EXPECT_EQ(read_file_bytes(direct), "");
}

TEST_F(SampleBuild, AnUnwritablePathIsAnOpenFailure) {
  std::string bad = dir.file("no/dir/X.DBF");
  EXPECT_EQ(sample_build_engine(bad.c_str(), SampleDb{}), DB_ERR_OPEN);
  EXPECT_EQ(sample_build_direct(bad.c_str(), SampleDb{}), DB_ERR_OPEN);
}

TEST(SampleMemoPath, LastCharacterBecomesT) {
  struct Case {
    const char* dbf;
    const char* dbt;
  } cases[] = {{"/d/new.dbf", "/d/new.dbt"}, {"/d/NEW.DBF", "/d/NEW.DBT"}, {"/d/x.db1", "/d/x.dbT"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(name_memo_of(c.dbf), c.dbt) << c.dbf;
}

// True when the bytes end on a character boundary.
bool whole_characters(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (sjis_lead_byte(static_cast<unsigned char>(s[i])) && ++i >= s.size()) return false;
  }
  return true;
}

TEST(SampleGenerate, DeterministicFittingAndMarked) {
  const int32_t n = 3000;
  SampleDb a = sample_generate(n, 4, SAMPLE_MEMO_MIXED, 9);
  SampleDb b = sample_generate(n, 4, SAMPLE_MEMO_MIXED, 9);
  SampleDb other = sample_generate(n, 4, SAMPLE_MEMO_MIXED, 10);
  ASSERT_EQ(a.records.size(), static_cast<size_t>(n));
  size_t small = 0, large = 0, differ = 0;
  for (int32_t i = 0; i < n; ++i) {
    const SampleRecord& r = a.records[static_cast<size_t>(i)];
    EXPECT_EQ(r.memo, b.records[static_cast<size_t>(i)].memo) << "record " << i;
    differ += r.memo != other.records[static_cast<size_t>(i)].memo;
    EXPECT_EQ(r.flag, (i + 1) % 4 == 0 ? '*' : ' ') << "record " << i;
    for (int f = 0; f < 9; ++f) {
      EXPECT_LE(r.fields[f].size(), static_cast<size_t>(LAYOUT_FIELD_AT[f].width)) << "record " << i << " field " << f;
      EXPECT_TRUE(whole_characters(r.fields[f])) << "record " << i << " field " << f;
    }
    EXPECT_FALSE(r.blank_sourcelist);
    EXPECT_EQ(r.memo.find('\x1A'), std::string::npos) << "record " << i;
    EXPECT_LE(r.memo.size(), SAMPLE_MEMO_MAX) << "record " << i;
    EXPECT_TRUE(whole_characters(r.memo)) << "record " << i;
    small += r.memo.size() < 2048;
    large += r.memo.size() > 16384;
  }
  EXPECT_GT(differ, static_cast<size_t>(n) / 2) << "the seed changes the texts";
  EXPECT_GT(small, static_cast<size_t>(n) * 8 / 10) << "most texts are under 2 KB";
  EXPECT_GT(large, 0u) << "some are large";
  // Short texts: one line each, not empty, in one memo block.
  SampleDb plain = sample_generate(10, 0, SAMPLE_MEMO_SHORT);
  for (const SampleRecord& r : plain.records) {
    EXPECT_FALSE(r.blank_sourcelist);
    EXPECT_FALSE(r.memo.empty());
    EXPECT_LT(r.memo.size(), 60u);
    EXPECT_EQ(r.memo.find_first_of("\r\n\x1A"), std::string::npos);
    EXPECT_TRUE(whole_characters(r.memo));
    EXPECT_EQ(r.flag, ' ');
  }
  for (const SampleRecord& r : sample_generate(10, 0, SAMPLE_MEMO_NONE).records) {
    EXPECT_TRUE(r.blank_sourcelist);
    EXPECT_TRUE(r.memo.empty());
  }
}

}  // namespace

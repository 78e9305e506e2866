// What lies past a database's ends is damage that a repair recovers: whole
// records after the ones the header counts, and texts after the memo file's
// next free block.  Every command that edits the database in place refuses
// it before it writes a byte ("run pelmo repair"), so that no append writes
// over those bytes and no take-back, also after a kill, cuts them away.
#include <gtest/gtest.h>

#include <string>

#include "db/journal.h"
#include "host/file.h"
#include "pelmo/record_edit_fixture.h"

namespace {

class PastEndsTest : public SmallDbTest {
 protected:
  // The header of T.DBF counting three records fewer than it holds.
  void lower_count() {
    const std::string t = read_file_bytes(dbf);
    patch(dbf, 4, le32_bytes(le32_at(t, 4) - 3));
  }
  // The memo header's next free block lowered to the block of record 8's
  // text, the last one, which then lies past it.
  void lower_next() { patch(dbt, 0, le32_bytes(static_cast<uint32_t>(block_of(read_file_bytes(dbf), 8)))); }
  static std::string le32_bytes(uint32_t v) {
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k) s[static_cast<size_t>(k)] = static_cast<char>(v >> (8 * k));
    return s;
  }
};

struct Command {
  const char* args;
  bool writes_memo;  // opens the memo file (refused for its damage too)
};
const Command COMMANDS[] = {
    {"add T.DBF NEWF.TXT", true},      {"import T.DBF a.csv", true}, {"memo T.DBF 3 --set t.txt", true},
    {"set T.DBF 3 FIELD_A=zz", false}, {"mark T.DBF 3", false},      {"import --dry-run T.DBF a.csv", true},
};

TEST_F(PastEndsTest, EveryEditRefusesRecordsPastTheCountOrTextsPastTheNextBlock) {
  write_file_bytes(dir.file("NEWF.TXT"), "hi\n");
  write_file_bytes(dir.file("a.csv"), "FILENAME\nzz.txt\n");
  write_file_bytes(dir.file("t.txt"), std::string(3000, 'x'));
  const std::string sound_table = read_file_bytes(dbf), sound_memo = read_file_bytes(dbt);
  for (bool memo_damage : {false, true}) {
    for (const Command& c : COMMANDS) {
      if (memo_damage && !c.writes_memo) continue;
      SCOPED_TRACE(std::string(c.args) + (memo_damage ? ", next block lowered" : ", count lowered"));
      write_file_bytes(dbf, sound_table);
      write_file_bytes(dbt, sound_memo);
      memo_damage ? lower_next() : lower_count();
      const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
      std::string out, err;
      EXPECT_NE(run(c.args, &out, &err), 0);
      EXPECT_NE(err.find("run pelmo repair"), std::string::npos) << err;
      EXPECT_EQ(read_file_bytes(dbf), table);
      EXPECT_EQ(read_file_bytes(dbt), memo);
      EXPECT_FALSE(host_path_exists(db_journal_name(dbf.c_str()).c_str()));
    }
  }
}

// A table whose count is right and a memo file whose next block fits are
// edited as before: the refusal is of the damage alone.
TEST_F(PastEndsTest, ASoundDatabaseIsStillEdited) {
  write_file_bytes(dir.file("NEWF.TXT"), "hi\n");
  std::string out, err;
  EXPECT_EQ(run("add T.DBF NEWF.TXT", &out, &err), 0) << err;
  EXPECT_EQ(run("check T.DBF", &out, &err), 0) << out;
}

}  // namespace

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "db/layout.h"
#include "job_create_fixture.h"
#include "support/file_bytes.h"
#include "support/memo_bytes.h"
#include "support/screen_text.h"

namespace {

std::string spaces(size_t n) { return std::string(n, ' '); }

std::string caption(const char* letter) { return spaces(11) + "（" + letter + "）" + spaces(13); }

const std::string CAPTION_IMAGE =
    spaces(33) + caption("Ａ") + caption("Ｂ") + caption("Ｃ") + caption("Ｄ") + caption("Ｅ") + spaces(10);
const std::string HELP_IMAGE =
    "ﾍﾙﾌﾟﾒｯｾｰｼﾞ  " + spaces(21) + " このレコードは削除できません " + spaces(120) + "         1";

// A new database as it must be on disk: table of two records, memo file with
// only the help text from block 1.
void expect_new_database(const std::string& table_path, const std::string& memo_path) {
  ASSERT_EQ(CAPTION_IMAGE.size(), 193u);
  ASSERT_EQ(HELP_IMAGE.size(), 193u);
  std::string table = read_file_bytes(table_path);
  ASSERT_EQ(table.size(), 742u) << table_path;
  EXPECT_EQ(static_cast<unsigned char>(table[0]), 131);
  EXPECT_EQ(file_count(table), 2u);
  EXPECT_EQ(file_header_length(table), 353);
  EXPECT_EQ(file_record_length(table), 194);
  EXPECT_EQ(table[353], ' ');
  EXPECT_EQ(table.substr(354, 193), CAPTION_IMAGE);
  EXPECT_EQ(table[547], ' ');
  EXPECT_EQ(table.substr(548, 193), HELP_IMAGE);
  EXPECT_EQ(table[741], '\x1A');

  std::string memo = read_file_bytes(memo_path);
  size_t length = std::strlen(LAYOUT_HELP_TEXT);
  ASSERT_EQ(memo.size(), length + 514) << memo_path;
  EXPECT_EQ(memo_next_block(memo), length / 512 + 2);
  EXPECT_EQ(memo.substr(512, length), LAYOUT_HELP_TEXT);
  EXPECT_EQ(memo[512 + length], '\x1A');
}

TEST_F(JobCreateFixture, MakesTheTableWithCaptionAndHelpRecords) {
  std::string name = dir.file("NEW.DBF");
  EXPECT_EQ(run(typed(name).text("Y").text("k")), 1);
  EXPECT_EQ(shown_code, -1);
  expect_new_database(name, dir.file("NEW.DBT"));
  EXPECT_FALSE(db_is_open(&main_table));
  EXPECT_FALSE(dbt_is_open(&main_memo));
}

TEST_F(JobCreateFixture, ScreenOfTheJobAndItsEnd) {
  std::string name = dir.file("NEW.DBF");
  run(typed(name).text("y").text("k"));
  struct Line {
    int col, row, colour;
    std::string text;
  };
  const Line lines[] = {
      {2, 1, 7, "《新規にデーターベースファイルを作成します》"},
      {2, 3, 7, "新規に作成するファイル名称はフルパスで指定します"},
      {2, 5, 7, "ファイルの拡張子は必ず【．ＤＢＦ】にする必要があります　省略は出来ません"},
      {2, 7, 7, "既に同名のデーターベースファイルが存在する場合は　作成されません"},
      {2, 9, 7, "［ＥＳＣ］キーで中止します"},
      {2, 11, 7, "\x86\xAE" + std::string(28 * 2, ' ') + "\x86\xB2"},
      {2, 12, 7, "\x86\xA4新規作成データーベースの名称を.DBF迄正確に入力して下さい\x86\xA4"},
      {2, 14, 7, "\x86\xB6" + std::string(28 * 2, ' ') + "\x86\xBA"},
      {4, 13, 7, name + spaces(50 - name.size())},
      {2, 15, 6, "指定データーベースファイルの作成を完了しました"},
      {2, 16, 35, "確認後どれかキーを押して下さい"},
  };
  for (const Line& l : lines) {
    std::string want = l.text;
    if (l.row == 11 || l.row == 14) {
      for (int i = 0; i < 28; ++i) want.replace(2 + 2 * i, 2, "\x86\xA2");
    }
    EXPECT_EQ(screen_sjis(l.col, l.row, static_cast<int>(want.size())), want) << "row " << l.row;
    EXPECT_EQ(screen_attr(l.col, l.row), scr_colour_attr(l.colour)) << "row " << l.row;
  }
  EXPECT_EQ(screen_sjis(2, 13, 2), "\x86\xA4");
  EXPECT_EQ(screen_sjis(60, 13, 2), "\x86\xA4");
}

struct MadeCase {
  const char* typed;  // after the directory
  const char* table;
  const char* memo;
};

TEST_F(JobCreateFixture, PathKeepsTheCaseAndTheSpacesTyped) {
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0777), 0);
  const MadeCase cases[] = {
      {"new.dbf", "new.dbf", "new.dbt"},
      {"Pelmo.Dbf", "Pelmo.Dbf", "Pelmo.Dbt"},
      {"Pelmo.DbF", "Pelmo.DbF", "Pelmo.DbT"},
      {"my data.DBF", "my data.DBF", "my data.DBT"},
      {"sub/deep.DBF", "sub/deep.DBF", "sub/deep.DBT"},
  };
  for (const MadeCase& c : cases) {
    EXPECT_EQ(run(typed(dir.file(c.typed)).text("Y").text("k")), 1) << c.typed;
    EXPECT_EQ(shown_code, -1) << c.typed;
    expect_new_database(dir.file(c.table), dir.file(c.memo));
  }
  EXPECT_FALSE(exists("my"));
}

TEST_F(JobCreateFixture, JustMoreThanTheSpaceNeededIsEnough) {
  fault_free_bytes(16001);
  EXPECT_EQ(run(typed(dir.file("NEW.DBF")).text("Y").text("k")), 1);
  EXPECT_TRUE(exists("NEW.DBF"));
}

struct RefusedCase {
  const char* name;
  std::string typed;
  int code;
};

TEST_F(JobCreateFixture, RefusedNamesShowTheirMessageAndCreateNothing) {
  write_file_bytes(dir.file("OLD.DBF"), "old table");
  write_file_bytes(dir.file("MEMO.DBT"), "someone's memo texts");
  ASSERT_EQ(::mkdir(dir.file("DIR.DBF").c_str(), 0777), 0);
  const RefusedCase cases[] = {
      {"relative", "new.dbf", MSG_NEED_FULL_PATH},
      {"drive letter", "A:\\NEW.DBF", MSG_NEED_FULL_PATH},
      {"no .DBF", dir.file("NEW.DAT"), MSG_BAD_NAME},
      {"no dot", dir.file("NEWDBF"), MSG_BAD_NAME},
      {"memo name is the table name", dir.file("NEW.DBFT"), MSG_BAD_NAME},
      {"memo name is the table name, lower case", dir.file("new.dbf.txt"), MSG_BAD_NAME},
      {"existing table", dir.file("OLD.DBF"), MSG_NAME_CLASH},
      {"existing memo only", dir.file("MEMO.DBF"), MSG_NAME_CLASH},
      {"directory", dir.file("DIR.DBF"), MSG_NAME_CLASH},
  };
  for (const RefusedCase& c : cases) {
    EXPECT_EQ(run(typed(c.typed).text("k")), 0) << c.name;
    EXPECT_EQ(shown_code, c.code) << c.name;
  }
  EXPECT_FALSE(host_path_exists("new.dbf"));
  EXPECT_FALSE(host_path_exists("new.dbt"));
  EXPECT_FALSE(exists("NEW.DAT"));
  EXPECT_FALSE(exists("NEW.DBT"));
  EXPECT_FALSE(exists("MEMO.DBF"));
  EXPECT_FALSE(exists("NEW.DBFT"));
  EXPECT_FALSE(exists("new.dbf.txt"));
  EXPECT_EQ(read_file_bytes(dir.file("OLD.DBF")), "old table");
  EXPECT_EQ(read_file_bytes(dir.file("MEMO.DBT")), "someone's memo texts");
}

TEST_F(JobCreateFixture, SpaceOfExactlyTheNeedIsTooLittle) {
  fault_free_bytes(16000);
  EXPECT_EQ(run(typed(dir.file("NEW.DBF")).text("k")), 0);
  EXPECT_EQ(shown_code, MSG_DISK_SPACE);
  EXPECT_FALSE(exists("NEW.DBF"));
  EXPECT_FALSE(exists("NEW.DBT"));
}

struct SilentCase {
  const char* name;
  KeyScript keys;
};

TEST_F(JobCreateFixture, GivingUpReturnsSilentlyWithoutAKeyWait) {
  const SilentCase cases[] = {
      {"Esc at once", KeyScript().key(KEY_ESC)},
      {"RETURN on the untouched field", KeyScript().key(KEY_CR)},
      {"leading blank", typed(" " + dir.file("NEW.DBF"))},
      {"double-byte first character", typed(reinterpret_cast<const char*>(u8"データ.DBF"))},
      {"edit, undo, leave", KeyScript().text("/x.DBF").key(KEY_ESC).key(KEY_ESC)},
      {"answer N", typed(dir.file("NEW.DBF")).text("N")},
      {"Esc refused at the question, then n", typed(dir.file("NEW.DBF")).key(KEY_ESC).text("n")},
  };
  for (const SilentCase& c : cases) {
    EXPECT_EQ(run(c.keys), 0) << c.name;
    EXPECT_EQ(shown_code, -1) << c.name;
    EXPECT_FALSE(exists("NEW.DBF")) << c.name;
    EXPECT_FALSE(exists("NEW.DBT")) << c.name;
  }
}

TEST_F(JobCreateFixture, AnyKeyThatEndsTheFieldGoesOn) {
  EXPECT_EQ(run(KeyScript().text(dir.file("NEW.DBF").c_str()).key(KEY_DOWN).text("Y").text("k")), 1);
  EXPECT_TRUE(exists("NEW.DBF"));
}

}  // namespace

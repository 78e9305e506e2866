// Answering No at the question of a job that writes: every job leaves the
// folder exactly as it was (no file changed, none made), waits for a key
// under its own screen and shows no result line.
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "console/keys.h"
#include "job_run_fixture.h"
#include "maint/jobs.h"
#include "support/screen_text.h"
#include "tools/sample_db.h"

namespace {

const char KEY_PROMPT[] = "確認後どれかキーを押して下さい";

// Text the job's screen shows at (col, row) in a colour.
struct Text {
  int col, row, colour;
  const char* text;
};

// One frame corner: the Shift-JIS character at (col, row).
struct Corner {
  int col, row;
  const char* sjis;
  const char* what;
};

// A job that asks before it writes, and its screen.
struct AskingJob {
  const char* what;
  int (*job)();
  std::vector<std::string> names;    // typed before the question: the table first
  int prompt_row;                    // where the key prompt stands, at column 2
  int result_row;                    // where the result line would stand, at column 2
  std::vector<const char*> results;  // none of them is shown there
  std::vector<Text> texts;
  std::vector<Corner> corners;
};
void PrintTo(const AskingJob& c, std::ostream* os) { *os << c.what; }

const std::vector<Text> COPY_TEXTS = {{2, 0, 7, "《新規ファイルを作成して　既存ファイルを整理コピー》"},
                                      {2, 8, 7, "正確に入力して下さい　［ＥＳＣ］で中止します"},
                                      {6, 14, 7, "コピー先の新規データーベースの名称を正確に入力して下さい"}};
const std::vector<Corner> COPY_CORNERS = {{2, 10, "\x86\xAE", "first frame at column 2, row 10"},
                                          {2, 13, "\x86\xB6", "its bottom line left of the second frame"},
                                          {4, 13, "\x86\xAE", "second frame at column 4, row 13"}};
const std::vector<Text> DELETE_ALL_TEXTS = {{2, 1, 7, "《固定長／不定長データーベースレコードの全削除》"},
                                            {2, 6, 7, "実行にあたり十分ご注意下さい"},
                                            {4, 12, 7, "全削除するデーターベースの名称を正確に入力して下さい"}};
const std::vector<Text> REMOVE_MARKED_TEXTS = {{2, 1, 7, "《削除マークのついた固定長データー部分の除去》"},
                                               {2, 6, 7, "切り出すことが可能です"},
                                               {4, 12, 7, "データーベースの名称を.DBF迄正確に入力して下さい"}};
const std::vector<Corner> NAME_FRAME = {{2, 11, "\x86\xAE", "frame at column 2, row 11"}};

const AskingJob JOBS[] = {
    {"copy",
     maint_copy_compact,
     {"s.dbf", "t.dbf"},
     18,
     17,
     {"レコードの全コピー作業を終了しました"},
     COPY_TEXTS,
     COPY_CORNERS},
    {"delete all",
     maint_delete_all,
     {"s.dbf"},
     17,
     15,
     {"レコードの全削除作業を終了しました"},
     DELETE_ALL_TEXTS,
     NAME_FRAME},
    {"remove marked",
     maint_remove_marked,
     {"s.dbf"},
     17,
     15,
     {"レコードの削除作業を終了しました", "レコードの削除が出来ませんでした"},
     REMOVE_MARKED_TEXTS,
     NAME_FRAME},
};

// The keys that answer No: n, N and the kana key that stands for N.
const unsigned char NO_KEYS[] = {'n', 'N', 0xD0};

// Every file of the folder with its bytes.
std::map<std::string, std::string> folder_files(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    out[entry.path().filename().string()] = read_file_bytes(entry.path().string());
  return out;
}

class AnswerNo : public JobRun, public ::testing::WithParamInterface<std::tuple<AskingJob, unsigned char>> {};

TEST_P(AnswerNo, LeavesTheFolderAsItWasAndWaitsForAKey) {
  const AskingJob& c = std::get<0>(GetParam());
  const unsigned char answer = std::get<1>(GetParam());
  // Marked records, a help record and memo texts: something for each job to do.
  ASSERT_EQ(sample_build(path(c.names[0]).c_str(), sample_generate(10, 2, SAMPLE_MEMO_MIXED)), 0);
  const std::map<std::string, std::string> before = folder_files(dir.path);

  Keys keys;
  for (const std::string& name : c.names) keys = keys + typed_line(path(name));
  kbd_use_script(keys + press(answer) + press(' '));
  EXPECT_EQ(c.job(), 1);
  EXPECT_EQ(kbd_script_left(), 0);
  EXPECT_EQ(folder_files(dir.path), before);

  EXPECT_TRUE(shows(2, c.prompt_row, 35, KEY_PROMPT));
  for (const char* result : c.results) EXPECT_NE(shown_at(2, c.result_row, result), result);
  for (const Text& t : c.texts) EXPECT_TRUE(shows(t.col, t.row, t.colour, t.text)) << "at " << t.col << ", " << t.row;
  for (const Corner& k : c.corners) EXPECT_EQ(screen_sjis(k.col, k.row, 1), k.sjis) << k.what;
}

INSTANTIATE_TEST_SUITE_P(EveryJob, AnswerNo,
                         ::testing::Combine(::testing::ValuesIn(JOBS), ::testing::ValuesIn(NO_KEYS)),
                         [](const ::testing::TestParamInfo<std::tuple<AskingJob, unsigned char>>& info) {
                           std::string name;
                           for (const char* p = std::get<0>(info.param).what; *p; ++p) name += *p == ' ' ? '_' : *p;
                           const unsigned char key = std::get<1>(info.param);
                           return name + "_" + (key < 0x80 ? std::string(1, static_cast<char>(key)) : "kana");
                         });

}  // namespace

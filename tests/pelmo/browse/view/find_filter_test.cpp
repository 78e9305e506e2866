// Search as you type and filters find exactly the records pelmo search
// finds (its matcher, by whole characters, in the fields and the memo
// texts, --fold-width as a toggle); a search moves to the next record that
// holds the word, n and N go on from there, Esc goes back to where it
// began; filters stack and Esc takes them off one by one.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "host/charset.h"
#include "pelmo/browse/browse_fixture.h"

namespace {

// The records pelmo search prints a line for.
std::set<int32_t> searched(const std::string& dir, const std::string& args) {
  std::string out, err;
  const int status = run_program(dir, "pelmo search " + args, &out, &err);
  EXPECT_TRUE(status == 0 || status == 1) << err;
  std::set<int32_t> recs;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) recs.insert(std::stoi(line.substr(0, line.find(':'))));
  return recs;
}

std::set<int32_t> filtered(BrowseState* st, const std::string& word, bool fold, QueryScope scope) {
  BrowseQuery q;
  q.word = word;
  q.fold_width = fold;
  q.scope = scope;
  EXPECT_TRUE(query_prepare(&q));
  Work w;
  work_filter(&w, st->view, q);
  while (!work_step(&w, &st->source, st->pending, st->view, 777)) {
  }
  EXPECT_EQ(w.failure, "");
  return std::set<int32_t>(w.rows.begin(), w.rows.end());
}

TEST(FindFilter, AFilterHoldsTheRecordsPelmoSearchFinds) {
  TempDir dir;
  const std::string path = dir.file("G.DBF");
  ASSERT_EQ(sample_build_generated(path.c_str(), 600, 7, SAMPLE_MEMO_MIXED, 3), 0);
  BrowseState st;
  std::string why;
  ASSERT_EQ(browse_open(&st, path.c_str(), false, false, &why), 0) << why;
  browse_resize(&st, 80, 24);
  while (browse_work(&st, 1 << 20)) {
  }
  struct Case {
    std::string utf8;
    bool fold;
  };
  const Case cases[] = {{u8s(u8"ゲーム"), false},   {u8s(u8"ﾃﾞｰﾀ"), false}, {"source", false},      {"SOURCE", false},
                        {u8s(u8"ＳＪＩＳ"), false}, {"sjis", true},         {u8s(u8"説明"), false}, {"\\", false},
                        {u8s(u8"ソ"), false}};
  for (const Case& c : cases) {
    std::string sjis;
    ASSERT_TRUE(utf8_to_sjis(c.utf8.data(), c.utf8.size(), &sjis));
    const std::string flag = c.fold ? " --fold-width" : "";
    EXPECT_EQ(filtered(&st, sjis, c.fold, QUERY_EVERYWHERE), searched(dir.path, "G.DBF '" + c.utf8 + "'" + flag))
        << c.utf8;
    EXPECT_EQ(filtered(&st, sjis, c.fold, QUERY_MEMO), searched(dir.path, "G.DBF '" + c.utf8 + "' --memo-only" + flag))
        << c.utf8;
    std::string fields;
    for (const char* f :
         {"FILENAME", "FILESIZE", "FILEDATE", "FILETIME", "FIELD_A", "FIELD_B", "FIELD_C", "FIELD_D", "FIELD_E"})
      fields += std::string(" --field ") + f;
    EXPECT_EQ(filtered(&st, sjis, c.fold, QUERY_FIELDS), searched(dir.path, "G.DBF '" + c.utf8 + "'" + fields + flag))
        << c.utf8;
  }
}

TEST(FindFilter, SearchAsYouTypeMovesToTheNextRecordThatHoldsTheWord) {
  Browser b;
  b.key('/');
  b.type(u8s(u8"京"));
  EXPECT_EQ(view_current(b.st.view), 3) << "東京の夜: the start holds it";
  b.type(u8s(u8"都"));
  EXPECT_EQ(view_current(b.st.view), 8) << "京都: the first record after the start that holds the word";
  b.key(13);
  b.key('n');
  EXPECT_EQ(view_current(b.st.view), 9);
  b.key('n');
  EXPECT_EQ(view_current(b.st.view), 8) << "round past the end";
  b.key('N');
  EXPECT_EQ(view_current(b.st.view), 9);
  // Not found: the cursor goes back to where the search began, and says so.
  b.key('/');
  b.type("zzz");
  EXPECT_EQ(view_current(b.st.view), 9);
  EXPECT_EQ(b.st.message, "not found: zzz");
  b.key(27);
  // Esc after a jump goes back to the start.
  b.key('/');
  b.type(u8s(u8"半角"));
  EXPECT_EQ(view_current(b.st.view), 10);
  b.key(27);
  EXPECT_EQ(view_current(b.st.view), 9);
  // In the memo texts, and with width folded (ＡＢＣ as ABC) at ^W.
  b.key('/');
  b.type("club");
  EXPECT_EQ(view_current(b.st.view), 4);
  b.keys({bk_ctrl('U'), 'a', 'b', 'c'});
  EXPECT_EQ(b.st.message, "not found: abc");
  b.key(bk_ctrl('W'));
  EXPECT_EQ(view_current(b.st.view), 3) << "ＡＢＣ全角 matches abc with width folded";
  b.key(13);
}

TEST(FindFilter, FiltersStackAndEscTakesThemOffOneByOne) {
  Browser b;
  b.key('f');
  b.type(u8s(u8"音楽"));
  b.key(13);
  EXPECT_EQ(view_rows(b.st.view), (std::vector<int32_t>{3, 4, 10}));
  EXPECT_EQ(b.st.message, u8s(u8"3 records hold 音楽"));
  b.key('f');
  b.type(u8s(u8"ロック"));
  b.key(13);
  EXPECT_EQ(view_rows(b.st.view), (std::vector<int32_t>{3})) << "ﾛｯｸ is half-width: another word";
  EXPECT_NE(b.screen().find(u8s(u8"filter 音楽 & ロック")), std::string::npos);
  b.key(27);
  EXPECT_EQ(view_rows(b.st.view), (std::vector<int32_t>{3, 4, 10}));
  b.key(27);
  EXPECT_EQ(view_rows(b.st.view).size(), 8u);
  // The marked record counts when marked records are shown.
  b.key('D');
  b.key('f');
  b.type(u8s(u8"音楽"));
  b.key(13);
  EXPECT_EQ(view_rows(b.st.view), (std::vector<int32_t>{3, 4, 7, 10}));
  b.key('D');
  EXPECT_EQ(view_rows(b.st.view), (std::vector<int32_t>{3, 4, 10})) << "the filter stays on the rebuilt view";
}

TEST(FindFilter, WorkUnderWayStopsOnEscAndMeanwhileRefusesOtherViews) {
  TempDir dir;
  const std::string path = dir.file("G.DBF");
  ASSERT_EQ(sample_build_generated(path.c_str(), 5000, 0, SAMPLE_MEMO_SHORT, 3), 0);
  BrowseState st;
  std::string why;
  ASSERT_EQ(browse_open(&st, path.c_str(), false, false, &why), 0) << why;
  browse_resize(&st, 80, 24);
  while (browse_work(&st, 1 << 20)) {
  }
  browse_handle_key(&st, 'f');
  for (int k : typed("zzz")) browse_handle_key(&st, k);
  browse_handle_key(&st, 13);
  ASSERT_TRUE(browse_work(&st, 100)) << "a slice of 100 records leaves work to do";
  browse_handle_key(&st, '[');
  EXPECT_NE(st.message.find("busy"), std::string::npos) << st.message;
  browse_handle_key(&st, 27);
  EXPECT_FALSE(browse_work(&st, 100)) << "stopped";
  EXPECT_EQ(st.view.levels.size(), 1u) << "no filter was made";
  EXPECT_EQ(st.message, "stopped");
}

}  // namespace

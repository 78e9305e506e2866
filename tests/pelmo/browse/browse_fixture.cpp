/*
 * Builds a sample table and runs the browser's state on it directly. Constructing a Browser writes
 * the catalogue into its own temporary directory, opens it and finishes the reading; key codes
 * then go to browse_handle_key one by one, each followed by the work it started, and screen()
 * draws the state that results into a grid of text.
 */
#include <gtest/gtest.h>

#include "pelmo/browse/browse_fixture.h"

#include "host/charset.h"
#include "pelmo/browse/draw/draw.h"

SampleDb catalogue_db() {
  SampleDb db;
  db.captions[0] = "分類";
  db.captions[1] = "ジャンル";
  db.captions[2] = "場所";
  db.captions[4] = "備考";
  struct Row {
    const char* fields[9];
    std::string memo;
    char flag;
  };
  const std::string long_memo =
      "東京の夜に録音された演奏。\r\n"
      "A recording made at night in a small club, with the band playing standards for two hours.\r\n"
      "\r\n"
      "曲目：　一、二、三、四、五、六、七、八、九、十、十一、十二、十三、十四、十五、十六、十七、十八、十九、二十。\r\n"
      "\r\n"
      "第一部\t前半の八曲\r\n"
      "第二部\t後半の七曲\r\n"
      "アンコール\t二曲\r\n"
      "\r\n"
      "録音：　１９９１年３月５日\r\n"
      "編集：　ＰＣ－９８０１で\r\n"
      "保存：　3.5インチ　2HD\r\n"
      "備考：　テープの二本目は傷みあり。\r\n";
  // Tests name records by number, so the order counts: the first row is record 3, which makes
  // MARKED.BAK record 7. Field 7 is empty in every row, and captions[3] is left unset above.
  const Row rows[] = {
      {{"README.TXT", " 1234", "91-03-04", "12:34:56", "音楽", "ロック", "東京の夜", "", "ＡＢＣ全角"},
       "短いメモ。\r\n",
       ' '},
      {{"データ.DAT", "   56", "91-03-05", "08:00:00", "音楽", "ジャズ", "大阪", "", ""}, long_memo, ' '},
      {{"↑★○.TXT", "    9", "92-01-01", "00:00:01", "文書", "報告", "↑北★南○", "", "ambiguous"}, "", ' '},
      {{"ＦＵＬＬＷＩ", "   10", "92-01-02", "10:10:10", "", "", "一二三四五六七八九十壱弐参四五", "", ""},
       "memo of the full-width name\r\n",
       ' '},
      {{"MARKED.BAK", "  700", "90-12-31", "23:59:59", "音楽", "古い", "", "", "消す"}, "old\r\n", '*'},
      {{"ab10.txt", "  100", "93-06-06", "06:06:06", "文書", "メモ", "京都", "", ""}, "ten\r\n", ' '},
      {{"AB9.txt", "   99", "93-06-07", "07:07:07", "画像", "写真", "京都", "", ""}, "nine\r\n", ' '},
      {{"ﾊﾝｶｸ.TXT", "    1", "94-01-01", "01:01:01", "音楽", "ﾛｯｸ", "神戸", "", "半角カナ"}, "ｶﾀｶﾅ\r\n", ' '},
      {{"EMPTY.TXT", "", "", "", "", "", "", "", ""}, "", ' '},
  };
  for (const Row& r : rows) {
    SampleRecord s;
    for (int i = 0; i < 9; ++i) s.fields[i] = r.fields[i];
    s.memo = r.memo;  // an empty one too: every record of a sound database names a text
    s.flag = r.flag;
    db.records.push_back(s);
  }
  return db;
}

std::vector<int> typed(const std::string& utf8) {
  std::string sjis;
  EXPECT_TRUE(utf8_to_sjis(utf8.data(), utf8.size(), &sjis)) << utf8;
  std::vector<int> keys;
  for (size_t i = 0; i < sjis.size();) {
    const unsigned char c = static_cast<unsigned char>(sjis[i]);
    // A Shift-JIS lead byte takes the next byte with it: 表 (95h 5Ch) is the one key BK_DOUBLE |
    // 955Ch, where 5Ch alone would read as a backslash. Half-width katakana (A1h-DFh) fall between
    // the two ranges and stay single keys.
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      keys.push_back(BK_DOUBLE | c << 8 | static_cast<unsigned char>(sjis[i + 1]));
      i += 2;
    } else {
      keys.push_back(c);
      ++i;
    }
  }
  return keys;
}

Browser::Browser(int cols, int rows, bool read_only, bool marked) {
  // EXPECT, because ASSERT returns from the function and cannot be used in a constructor.
  EXPECT_EQ(sample_build(dbf.c_str(), catalogue_db()), 0);
  std::string why;
  EXPECT_EQ(browse_open(&st, dbf.c_str(), read_only, marked, &why), 0) << why;
  st.colour = false;
  browse_resize(&st, cols, rows);
  settle();
}

void Browser::settle() {
  while (browse_work(&st, 1 << 20)) {
  }
}

// Only the last key's request comes back; an empty list gives REQUEST_NONE.
BrowseRequest Browser::keys(const std::vector<int>& ks) {
  BrowseRequest r = REQUEST_NONE;
  for (int k : ks) {
    r = browse_handle_key(&st, k);
    settle();
  }
  return r;
}

void Browser::type(const std::string& utf8) { keys(typed(utf8)); }

std::string Browser::screen() {
  // The form's memo is prepared in the state before the draw.
  if (st.screen == ON_FORM) browse_form_memo(&st);
  TermGrid g;
  browse_draw(&g, st, false);
  return grid_text(g);
}

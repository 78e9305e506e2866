// The path line of a scanned record: the form of a path (Shift-JIS where it
// comes back exactly, %XX for everything else), its key (the same for
// either code of one character), the line read back from a memo text,
// which keys lie under a folder, and the short names of names that do not
// fit FILENAME.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/charset.h"
#include "pelmo/scan/scan_path.h"
#include "pelmo/scan/short_name.h"

namespace {

// UTF-8 literals as bytes; plain literals here are compiled to Shift-JIS.
std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

std::string form_of(const std::string& path) {
  std::string out;
  scan_path_form(path.data(), path.size(), &out);
  return out;
}

TEST(ScanPathForm, JapaneseReadsAsShiftJisAndEveryOtherByteIsEscaped) {
  struct Case {
    std::string path, form;
  } cases[] = {
      {"/data/a b/README.TXT", "/data/a b/README.TXT"},
      {u8s(u8"/データ/議事録.TXT"), "/データ/議事録.TXT"},
      {u8s(u8"/ﾃｽﾄ/表"), "/ﾃｽﾄ/表"},  // half-width katakana, a second byte of 5Ch
      {"/100%", "/100%25"},
      {"/a\nb\x1B", "/a%0Ab%1B"},
      {"/latin\xFF\xE9", "/latin%FF%E9"},     // bytes that are no UTF-8
      {u8s(u8"/é😀"), "/%C3%A9%F0%9F%98%80"},  // characters without a Shift-JIS form
      {"/cut\xE3\x81", "/cut%E3%81"},         // a sequence cut at the end
      {"/over\xC0\xAF", "/over%C0%AF"},       // an overlong slash
  };
  for (const Case& c : cases) EXPECT_EQ(form_of(c.path), c.form) << c.path;
}

TEST(ScanPathForm, TwoPathsHaveOneFormOnlyWhenTheyAreOne) {
  // Characters that CP932 folds onto one code: only the one that comes
  // back keeps its form, the others are escaped, so no two names meet.
  const std::string names[] = {u8s(u8"/～"), u8s(u8"/〜"), u8s(u8"/∥"), u8s(u8"/‖"), u8s(u8"/－"), u8s(u8"/−"),
                               u8s(u8"/￢"), u8s(u8"/¬"),  "/%7E",      "/~",        "/%E3%80%9C"};
  std::set<std::string> forms;
  for (const std::string& n : names) {
    const std::string f = form_of(n);
    EXPECT_TRUE(forms.insert(f).second) << n << " shares its form " << f;
    // A form is Shift-JIS that reads back as the path, or holds escapes.
    const std::string back = sjis_to_utf8(f.data(), f.size());
    EXPECT_TRUE(back == n || f.find('%') != std::string::npos) << n;
  }
}

TEST(ScanPathKey, TheKeyIsTheFormReadBackAndTheSameForEitherCodeOfACharacter) {
  const std::string paths[] = {
      "/plain/a b.txt", u8s(u8"/データ/議事録.TXT"), u8s(u8"/髙橋/﨑"), "/100%", "/x\xFF\n", u8s(u8"/é😀"),
      u8s(u8"/～〜")};
  for (const std::string& p : paths) {
    std::string key, cp932, nec, back_cp932, back_nec;
    scan_path_key(p.data(), p.size(), &key);
    scan_path_form(p.data(), p.size(), &cp932);
    scan_path_form(p.data(), p.size(), &nec, SJIS_FORMS_NEC);
    ASSERT_TRUE(scan_key_of_form(cp932, &back_cp932)) << p;
    ASSERT_TRUE(scan_key_of_form(nec, &back_nec)) << p;
    EXPECT_EQ(back_cp932, key) << p;
    EXPECT_EQ(back_nec, key) << p;
  }
  // 髙 has an IBM code (FBFCh) and an NEC one (EEE0h): two forms, one key.
  const std::string taka = u8s(u8"/髙");
  std::string cp932, nec;
  scan_path_form(taka.data(), taka.size(), &cp932);
  scan_path_form(taka.data(), taka.size(), &nec, SJIS_FORMS_NEC);
  EXPECT_EQ(cp932, "/\xFB\xFC");
  EXPECT_EQ(nec, "/\xEE\xE0");
  // A line that does not read back as text names no path; a ? of its own
  // is text.
  std::string key;
  EXPECT_FALSE(scan_key_of_form("/a\x85\x40", &key)) << "a code CP932 does not map";
  EXPECT_FALSE(scan_key_of_form("/a\x81", &key)) << "a lead byte at the end";
  EXPECT_TRUE(scan_key_of_form("/why?", &key));
  EXPECT_EQ(key, "/why?");
}

TEST(ScanPathLine, TheFirstLineOfAMemoTextNamesTheForm) {
  struct Case {
    std::string text;
    bool names;
    std::string form;
  } cases[] = {
      {"path: /a/b.txt\r\nmy own note\r\n", true, "/a/b.txt"},
      {"path: /a/b.txt", true, "/a/b.txt"},
      {"path: /a/b.txt\n", true, "/a/b.txt"},
      {"path: /x\ry", true, "/x"},
      {"path: ", false, ""},
      {"path: \r\n/a", false, ""},
      {"path:/a", false, ""},
      {"Path: /a", false, ""},
      {" path: /a", false, ""},
      {"my note\r\npath: /a", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    std::string_view form;
    EXPECT_EQ(scan_path_of_line(c.text.data(), c.text.size(), &form), c.names) << c.text;
    EXPECT_EQ(std::string(form), c.form) << c.text;
  }
  // What a new record's memo text is, and that it reads back.
  const std::string text = scan_path_text("/d/表.TXT");
  EXPECT_EQ(text, "path: /d/表.TXT\r\n");
  std::string_view form;
  ASSERT_TRUE(scan_path_of_line(text.data(), text.size(), &form));
  EXPECT_EQ(form, "/d/表.TXT");
}

TEST(ScanPathUnder, AFolderHoldsItsFilesAndWithRecursiveEverythingBelow) {
  struct Case {
    const char* file;
    const char* folder;
    bool direct, recursive;
  } cases[] = {
      {"/d/a.txt", "/d", true, true}, {"/d/sub/a.txt", "/d", false, true}, {"/dx/a.txt", "/d", false, false},
      {"/d", "/d", false, false},     {"/d/", "/d", false, false},         {"/a.txt", "/", true, true},
      {"/d/a.txt", "/", false, true}, {"/d/表/a", "/d/表", true, true},    {"/d/表a", "/d/表", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan_path_under(c.file, c.folder, false), c.direct) << c.file << " in " << c.folder;
    EXPECT_EQ(scan_path_under(c.file, c.folder, true), c.recursive) << c.file << " under " << c.folder;
  }
}

TEST(ShortName, KeepsTheStartAndTheExtensionWithAMarkOfTheWholeName) {
  struct Case {
    std::string name, short_name;
  } cases[] = {
      {"README.Debian.gz", "READM~821.gz"},  // the example of the documentation
      {"changelog.Debian.gz", "chang~BDC.gz"},
      {".bashrc_very_long_name", ".bashrc_~537"},           // a dot first is no extension
      {u8s(u8"議事録メモ二〇二四年.txt"), "議事~08B.txt"},  // cut at a whole character
  };
  for (const Case& c : cases) EXPECT_EQ(scan_short_name(c.name.data(), c.name.size()), c.short_name) << c.name;
}

TEST(ShortName, FitsTheFieldIsStableAndTellsLongNamesApart) {
  const std::string names[] = {
      "a_very_long_file_name_1.txt",
      "a_very_long_file_name_2.txt",
      "no_extension_at_all_here",
      "archive.tar.gzip",
      u8s(u8"😀😀😀.png"),
      "bytes\xFF\xFE of latin.doc",
      "x.verylongextension",
      u8s(u8"ｶﾀｶﾅのなまえのファイル.TXT"),
      "tab\there and more.txt",
  };
  std::set<std::string> seen;
  for (const std::string& n : names) {
    const std::string s = scan_short_name(n.data(), n.size());
    SCOPED_TRACE(n);
    EXPECT_LE(s.size(), 12u);
    EXPECT_EQ(s, scan_short_name(n.data(), n.size()));
    EXPECT_TRUE(seen.insert(s).second) << s;
    // Shift-JIS that reads back, no control byte, one mark.
    for (unsigned char c : s) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << s;
    const std::string back = sjis_to_utf8(s.data(), s.size());
    EXPECT_EQ(back.find('?'), std::string::npos) << back;
    EXPECT_NE(s.find('~'), std::string::npos);
  }
  EXPECT_EQ(scan_short_name("x.verylongextension", 19).substr(5), ".ver") << "three bytes of an extension";
  const std::string emoji = u8s(u8"😀😀😀.png");
  EXPECT_EQ(scan_short_name(emoji.data(), emoji.size()).substr(0, 3), "___");
}

}  // namespace

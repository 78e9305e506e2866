// The exact bytes of complete exports in the three layouts, and what the
// console shows meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cvt_fixture.h"
#include "host/fault.h"
#include "support/temp_dir.h"

namespace {

std::string done_message(const std::string& table, const std::string& out, const std::string& option) {
  return ESC_NORMAL + table + " から " + out + " へ " + option + " 形式でデーター変換しました\r\n";
}

// Export records to a fresh file in mode; returns the file's bytes and checks
// the run's status and console text (the echo is each line with CR LF).
std::string export_file(const std::vector<FixtureRecord>& records, const std::string& option,
                        const std::vector<std::string>& echoed) {
  TempDir dir;
  std::string table = dir.file("PELMO.DBF");
  std::string out = dir.file("PROC.TXT");
  EXPECT_TRUE(build_pelmora(table, records));
  std::string before = read_file_bytes(table);
  CvtOutcome r = run_cvt({table, out, option});
  EXPECT_EQ(r.status, 0) << option;
  std::string echo;
  for (const auto& l : echoed) echo += l + "\r\n";
  EXPECT_EQ(r.console, ESC_NORMAL + ESC_CYAN + echo + done_message(table, out, option)) << option;
  EXPECT_EQ(r.error, "") << option;
  EXPECT_EQ(read_file_bytes(table), before) << option;
  return read_file_bytes(out);
}

// The file form of lines: each with CR LF, then one 1Ah.
std::string file_of(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s + "\x1a";
}

struct ExportCase {
  const char* what;
  std::vector<FixtureRecord> records;
  std::string option;
  std::vector<std::string> lines;
};

std::string pad(const std::string& s, size_t w) {
  std::string r = s;
  r.resize(w, ' ');
  return r;
}

TEST(CvtExport, LinesInEachLayout) {
  const std::string kanji = "漢字";  // two double-byte characters
  // FIELD_A whose 30th byte is the lead byte of a character that FIELD_B
  // completes.
  std::string cut = record_text({"CUT.TXT", "1", "20240101", "10:00:00", "", "B", "C", "D", "E"});
  std::string a29(29, 'a');
  cut.replace(33, 29, a29);
  cut[62] = '\x8a';
  cut[63] = '\xbf';
  const std::string sdf_cut = pad("CUT.TXT", 12) + "1    20240101" + "10:00:00" + a29 + " " + " " + pad("", 29) +
                              pad("C", 30) + pad("D", 30) + pad("E", 30);

  std::string with_zero = record_text({"Z.TXT", "9", "", "", "before zero", "B", "C"});
  with_zero[33 + 6] = '\0';

  const std::string full =
      record_text({"NAME.TXT", "12345", "20240229", "23:59:59", "alpha", "beta", "gamma", "delta", kanji + "x"});
  const ExportCase cases[] = {
      {"sdf full line",
       {{' ', full}},
       "SDF",
       {pad("NAME.TXT", 12) + "12345" + "20240229" + "23:59:59" + pad("alpha", 30) + pad("beta", 30) +
        pad("gamma", 30) + pad("delta", 30) + pad(kanji + "x", 30)}},
      {"blank full line",
       {{' ', full}},
       "BLANK",
       {"NAME.TXT 12345 20240229 23:59:59 alpha beta gamma delta " + kanji + "x"}},
      {"delimited full line",
       {{' ', full}},
       "delimited",
       {"NAME.TXT,12345,20240229,23:59:59,alpha,beta,gamma,delta," + kanji + "x"}},
      {"sdf character cut by a field boundary", {{' ', cut}}, "sdf", {sdf_cut}},
      {"blank character cut by a field boundary",
       {{' ', cut}},
       "blank",
       {"CUT.TXT 1 20240101 10:00:00 " + a29 + "  C D E"}},
      {"delimited comma inside a field",
       {{' ', record_text({"C.TXT", "", "", "", "one,two"})}},
       "DELIMITED",
       {"C.TXT,,,,one,two,,,,"}},
      {"blank all-blank FIELD_C",
       {{' ', record_text({"B.TXT", "5", "20240101", "01:02:03", "a", "b", "", "d", "e"})}},
       "BLANK",
       {"B.TXT 5 20240101 01:02:03 a b  d e"}},
      {"delimited record of blanks", {{' ', record_text({})}}, "DELIMITED", {",,,,,,,,"}},
      {"sdf zero byte in FIELD_A",
       {{' ', with_zero}},
       "SDF",
       {pad("Z.TXT", 12) + pad("9", 5) + pad("", 16) + pad("before", 30) + pad("", 120)}},
      {"blank zero byte in FIELD_A", {{' ', with_zero}}, "BLANK", {"Z.TXT 9   before    "}},
      {"delimited zero byte in FIELD_A", {{' ', with_zero}}, "DELIMITED", {"Z.TXT,9,,,before,,,,"}},
      {"deleted records are exported",
       {{'*', record_text({"DEL.TXT"})}, {' ', record_text({"KEEP.TXT"})}},
       "DELIMITED",
       {"DEL.TXT,,,,,,,,", "KEEP.TXT,,,,,,,,"}},
      {"leading and ideographic spaces stay",
       {{' ', record_text({"  L.TXT", "", "", "", "x\x81\x40"})}},
       "BLANK",
       {"  L.TXT    x\x81\x40    "}},
  };
  for (const ExportCase& c : cases) {
    std::string file = export_file(c.records, c.option, c.lines);
    EXPECT_EQ(file, file_of(c.lines)) << c.what;
  }
}

TEST(CvtExport, SdfLinesAre183Characters) {
  std::string file = export_file({{' ', record_text({"X"})}}, "SDF", {pad("X", 183)});
  ASSERT_EQ(file.size(), 183u + 3u);
  EXPECT_EQ(file.substr(183), "\r\n\x1a");
}

TEST(CvtExport, LineFeedInsideAFieldBecomesCrLf) {
  std::string file =
      export_file({{' ', record_text({"N.TXT", "", "", "", "up\ndown"})}}, "DELIMITED", {"N.TXT,,,,up\ndown,,,,"});
  EXPECT_EQ(file, "N.TXT,,,,up\r\ndown,,,,\r\n\x1a");
}

TEST(CvtExport, LastRecordIsAlwaysExported) {
  std::vector<FixtureRecord> records;
  std::vector<std::string> lines;
  for (int i = 0; i < 5; ++i) {
    std::string name = "F" + std::to_string(i) + ".TXT";
    records.push_back({' ', record_text({name})});
    lines.push_back(name + ",,,,,,,,");
  }
  std::string file = export_file(records, "DELIMITED", lines);
  EXPECT_EQ(file, file_of(lines));
}

TEST(CvtExport, ManyRecordsCrossTheOutputBuffer) {
  std::vector<FixtureRecord> records;
  std::vector<std::string> lines;
  for (int i = 0; i < 600; ++i) {
    std::string name = std::to_string(i) + ".TXT";
    records.push_back({' ', record_text({name, std::to_string(i % 97)})});
    lines.push_back(pad(name, 12) + pad(std::to_string(i % 97), 171));
  }
  std::string file = export_file(records, "SDF", lines);
  EXPECT_EQ(file, file_of(lines));
}

}  // namespace

/*
 * Builds test tables through the table engine and runs the converter in the same process with its
 * console captured. A table is created first; append_all then opens it again, appends the records
 * and, once the engine has closed it, writes flag bytes straight into the file. run_cvt turns a
 * list of words into an argv and returns the status and both streams in one CvtOutcome.
 */
#include "cvt_fixture.h"

#include <cstring>
#include <fstream>

#include "convert/convert.h"
#include "db/table.h"
#include "host/console_out.h"

const std::string ESC_NORMAL = "\x1b[m";
const std::string ESC_RED = "\x1b[41m";
const std::string ESC_CYAN = "\x1b[46m";

namespace {

// The nine widths add up to 183; the 10-byte SOURCELIST makes it the 193-byte record text. They
// must match the lengths given to field() in build_pelmora.
constexpr int WIDTHS[9] = {12, 5, 8, 8, 30, 30, 30, 30, 30};

FieldSpec field(const char* name, char type, int length) {
  FieldSpec f{};
  std::strncpy(f.name, name, sizeof f.name);
  f.type = type;
  f.length = static_cast<uint8_t>(length);
  return f;
}

bool append_all(const std::string& path, const std::vector<FixtureRecord>& records) {
  DbTable t{};
  if (db_open(path.c_str(), &t) != DB_OK) return false;
  bool ok = true;
  for (const FixtureRecord& r : records) ok = ok && db_append(&t, r.text.data()) == DB_OK;
  // db_close stands left of the && so that the table is closed even after a failed append.
  ok = db_close(&t) == DB_OK && ok;
  if (!ok) return false;
  // Flags other than a space are put into the file afterwards.
  int reclen = static_cast<int>(records.empty() ? 0 : records[0].text.size() + 1);
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char hdr[12];
  f.read(reinterpret_cast<char*>(hdr), 12);
  long header_length = hdr[8] | (hdr[9] << 8);
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].flag == ' ') continue;
    // Records have a fixed length and start with the flag: with a 353-byte header and 194-byte
    // records, index 2, the first after caption and help, starts at 741.
    f.seekp(header_length + static_cast<long>(i) * reclen);
    f.put(records[i].flag);
  }
  return static_cast<bool>(f);
}

}  // namespace

std::string record_text(const std::vector<std::string>& fields, const std::string& sourcelist) {
  std::string text;
  for (int i = 0; i < 9; ++i) {
    std::string v = i < static_cast<int>(fields.size()) ? fields[i] : "";
    v.resize(WIDTHS[i], ' ');
    text += v;
  }
  std::string s = sourcelist;
  s.resize(10, ' ');
  return text + s;
}

bool build_pelmora(const std::string& path, const std::vector<FixtureRecord>& records) {
  FieldSpec fields[10] = {
      field("FILENAME", 'C', 12), field("FILESIZE", 'C', 5),    field("FILEDATE", 'C', 8), field("FILETIME", 'C', 8),
      field("FIELD_A", 'C', 30),  field("FIELD_B", 'C', 30),    field("FIELD_C", 'C', 30), field("FIELD_D", 'C', 30),
      field("FIELD_E", 'C', 30),  field("SOURCELIST", 'M', 10),
  };
  if (db_create(path.c_str(), 10, fields) != DB_OK) return false;
  std::vector<FixtureRecord> all;
  all.push_back(
      {' ', record_text({"CAPTION", "", "", "", "Caption A", "Caption B", "Caption C", "Caption D", "Caption E"},
                        "          ")});
  all.push_back({' ', record_text({"HELP.TXT", "", "", "", "help"})});
  all.insert(all.end(), records.begin(), records.end());
  return append_all(path, all);
}

bool build_other_table(const std::string& path, int count) {
  FieldSpec fields[1] = {field("NAME", 'C', 20)};
  if (db_create(path.c_str(), 1, fields) != DB_OK) return false;
  std::vector<FixtureRecord> all(static_cast<size_t>(count), FixtureRecord{' ', std::string(20, 'n')});
  // A count of 0 leaves the table as db_create made it, without opening it again.
  return all.empty() || append_all(path, all);
}

CvtOutcome run_cvt(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  words.push_back("PELMOTXT");
  words.insert(words.end(), args.begin(), args.end());
  // The pointers lead into the strings of words, so words must not grow from here on.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  CvtOutcome out{};
  host_console_capture(&out.console, &out.error);
  out.status = cvt_run(static_cast<int>(words.size()), argv.data());
  // The capture was given addresses inside the local out, so it is ended before out is returned.
  host_console_capture(nullptr);
  return out;
}

std::string usage_text() {
  return "\a" + ESC_NORMAL +
         "\r\n書式： PELMOTXT  変換元.DBF  出力ファイル名称　　オプション\r\n"
         "【オプション】\r\n"
         "           SDF       ･･･ 固定長テキストファイル形式\r\n"
         "           BLANK     ･･･ 項目データー間をスペースで句切る形式\r\n"
         "           DELIMITED ･･･ 項目データー間を[,]で句切る形式\r\n\r\n"
         "【例】\r\n"
         "           PELMOTXT PELMO.DBF PROC.TXT SDF\r\n\r\n";
}

void patch_file(const std::string& path, long offset, const std::string& bytes) {
  // Opening for both in and out keeps the existing bytes; out alone would empty the file.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(offset);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

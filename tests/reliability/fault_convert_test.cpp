// PELMOTXT under every single file fault a run can meet (the nth call of
// each operation failing or cut short, for n = 1, 2, ... until the run no
// longer reaches it): each run ends in one failure of the converter's table
// (exit status 1 and that message) that a fault of that operation can lead
// to, or in success when its fault never fired; the table is left byte for
// byte as it was, and the output file holds nothing but a leading part of
// the complete export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/out_stream.h"
#include "host/console_out.h"
#include "host/fault.h"
#include "host/file.h"
#include "rel_support.h"
#include "tools/sample_db.h"

namespace {

// 2,100 file records make an export of more than one stream buffer, read
// from the table in more than one go, so a read and a write can each fail
// after part of the file has reached the disk.
constexpr int32_t FILE_RECORDS = 2100;

struct CvtRun {
  int status;
  std::string console;
};

CvtRun convert(const std::string& table, const std::string& out) {
  std::string words[] = {"PELMOTXT", table, out, "SDF"};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
  CvtRun r{};
  host_console_capture(&r.console);
  r.status = cvt_run(4, argv);
  host_console_capture(nullptr);
  return r;
}

// The failures a file fault can lead to, by the letters of the converter's
// failure table; OK is a complete export.
enum Letter { OK, C, E, I, K, L };

const char* letter_name(Letter l) {
  static const char* const names[] = {"success", "C", "E", "I", "K", "L"};
  return names[l];
}

// The operations whose fault may lead to each letter: the table that cannot
// be opened, locked or its header read (C), the output that cannot be made (E), a
// record that cannot be reached or read (I), the table that cannot be closed
// (K), the output that does not reach the file (L).
bool letter_may_follow(Letter l, FaultOp op) {
  switch (l) {
    case OK: return false;  // every fault that fires is reported
    case C: return op == FAULT_OPEN || op == FAULT_LOCK || op == FAULT_SEEK || op == FAULT_READ;
    case E: return op == FAULT_OPEN;
    case I: return op == FAULT_SEEK || op == FAULT_READ;
    case K: return op == FAULT_CLOSE;
    case L: return op == FAULT_WRITE || op == FAULT_CLOSE;
  }
  return false;
}

std::string message_of(Letter l, const std::string& table, const std::string& out) {
  switch (l) {
    case OK: return table + " から " + out + " へ SDF 形式でデーター変換しました\r\n";
    case C: return "ファイル " + table + " がオープンできません\r\n";
    case E: return "書き出しファイル " + out + " がオープン出来ません\r\n";
    case I: return "ファイルエラー\r\n";
    case K: return table + " をクローズ出来ません\r\n";
    case L: return "ファイル書き込みエラー\r\n";
  }
  return "";
}

// The letter whose message (messages[letter]) the run printed, with the
// exit status that goes with it; -1 when the run printed none of them, or
// more than one.
int letter_of(const CvtRun& r, const std::vector<std::string>& messages) {
  int found = -1;
  for (Letter l : {OK, C, E, I, K, L}) {
    if (r.console.find(messages[l]) == std::string::npos) continue;
    if (found >= 0) return -1;
    found = l;
  }
  if (found < 0 || r.status != (found == OK ? 0 : 1)) return -1;
  return found;
}

TEST(FaultConvert, EverySingleFaultGivesItsFailureAndLosesNothing) {
  TempDir dir;
  std::string table = dir.file("PELMO.DBF");
  std::string out = dir.file("OUT.TXT");
  ASSERT_EQ(sample_build_generated(table.c_str(), FILE_RECORDS, 7, SAMPLE_MEMO_SHORT, 3), 0);
  const std::string table_bytes = read_file_bytes(table);

  fault_reset();
  CvtRun clean = convert(table, out);
  fault_reset();
  ASSERT_EQ(clean.status, 0) << clean.console;
  const std::string full = read_file_bytes(out);
  ASSERT_GT(full.size(), OUT_STREAM_BUFFER) << "the export spans more than one stream buffer";

  std::vector<std::string> messages;
  for (Letter l : {OK, C, E, I, K, L}) messages.push_back(message_of(l, table, out));
  bool seen[L + 1] = {};
  bool read_failed_midway = false, write_failed_midway = false;
  const bool ended = sweep_every_fault([&](const FaultPoint& f) {
    std::remove(out.c_str());
    fault_reset();
    fault_arm(f.op, f.nth, f.kind);
    CvtRun r = convert(table, out);
    const bool fired = fault_fired();
    fault_reset();

    const int letter = letter_of(r, messages);
    bool held = true;
    auto check = [&](bool ok, const char* what) {
      if (!ok) {
        held = false;
        ADD_FAILURE() << what << ": " << describe(f) << (fired ? "" : " (never fired)") << ", ended "
                      << (letter >= 0 ? letter_name(static_cast<Letter>(letter)) : "in no failure of the table")
                      << ", status " << r.status << ", " << r.console.substr(0, 200);
      }
    };
    check(letter >= 0, "no failure of the table, or more than one");
    check(read_file_bytes(table) == table_bytes, "the table changed");
    if (letter >= 0) {
      const Letter want = static_cast<Letter>(letter);
      check(fired || want == OK, "a run whose armed fault never fired failed");
      check(!fired || letter_may_follow(want, f.op), "a failure no fault of this operation can lead to");
      bool out_exists = host_path_exists(out.c_str()) != 0;
      std::string got = read_file_bytes(out);
      if (want == C || want == E) {
        check(!out_exists, "an output file was left although none could be made");
      } else if (want == OK) {
        check(got == full, "the export is not complete");
      } else {
        check(out_exists, "the output file is gone");
        check(got.size() <= full.size() && full.compare(0, got.size(), got) == 0,
              "the output holds more than a leading part of the export");
      }
      if (fired) seen[want] = true;
      if (fired && want == I && f.kind == FAULT_ERROR && !got.empty()) read_failed_midway = true;
      if (fired && want == L && f.kind == FAULT_ERROR && !got.empty()) write_failed_midway = true;
    }
    if (fired) tally_fault(held);
    return fired;
  });
  EXPECT_TRUE(ended) << "a fault still fired far past any call a run makes";
  for (Letter l : {C, E, I, K, L}) EXPECT_TRUE(seen[l]) << "no fault led to failure " << letter_name(l);
  EXPECT_TRUE(read_failed_midway) << "no read failed outright after part of the export was written";
  EXPECT_TRUE(write_failed_midway) << "no write failed outright after part of the export was written";
}

}  // namespace

// PELMOTXT under every single file fault of a clean export: each fault gives
// the failure its table names (exit status 1 and that message), the table is
// left byte for byte as it was, and the output file holds nothing but a
// leading part of the complete export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/convert.h"
#include "host/console_out.h"
#include "host/fault.h"
#include "host/file.h"
#include "rel_support.h"
#include "tools/sample_db.h"

namespace {

// 200 file records make an export of more than one 32 KB stream buffer, so
// a write can fail after part of the file has reached the disk.
constexpr int32_t FILE_RECORDS = 200;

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

// Which failure the nth call of op leads to, in a clean run that opens the
// table (open 1, seek 1, read 1), looks for the output name without opening
// it, creates the output (open 2), reads
// each record with one seek and two reads, closes the table (close 1),
// flushes the stream in full buffers (writes) and closes it (close 2).
struct Expect {
  FaultOp op;
  int from, to;  // call numbers, to = 0: the last call
  Letter letter;
  const char* why;
};
const Expect EXPECTED[] = {
    {FAULT_OPEN, 1, 1, C, "the table cannot be opened"},
    {FAULT_OPEN, 2, 2, E, "the output cannot be created"},
    {FAULT_SEEK, 1, 1, C, "the header cannot be reached"},
    {FAULT_SEEK, 2, 0, I, "a record cannot be reached"},
    {FAULT_READ, 1, 1, C, "the header cannot be read"},
    {FAULT_READ, 2, 0, I, "a record cannot be read"},
    {FAULT_WRITE, 1, 0, L, "a buffer of the output did not reach the file"},
    {FAULT_CLOSE, 1, 1, K, "the table cannot be closed"},
    {FAULT_CLOSE, 2, 2, L, "the output cannot be closed"},
};

Letter expected_letter(const FaultPoint& f, const CallCounts& clean) {
  for (const Expect& e : EXPECTED) {
    int to = e.to == 0 ? clean.n[e.op] : e.to;
    if (e.op == f.op && f.nth >= e.from && f.nth <= to) return e.letter;
  }
  ADD_FAILURE() << "no expectation for " << describe(f);
  return OK;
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

TEST(FaultConvert, EverySingleFaultGivesItsFailureAndLosesNothing) {
  TempDir dir;
  std::string table = dir.file("PELMO.DBF");
  std::string out = dir.file("OUT.TXT");
  ASSERT_EQ(sample_build_generated(table.c_str(), FILE_RECORDS, 7, SAMPLE_MEMO_SHORT, 3), 0);
  const std::string table_bytes = read_file_bytes(table);

  fault_reset();
  CvtRun clean = convert(table, out);
  const CallCounts counts = current_calls();
  fault_reset();
  ASSERT_EQ(clean.status, 0) << clean.console;
  const std::string full = read_file_bytes(out);
  ASSERT_GT(full.size(), 32768u) << "the export spans more than one stream buffer";
  ASSERT_EQ(counts.n[FAULT_OPEN], 2);
  ASSERT_EQ(counts.n[FAULT_READ], 1 + 2 * (FILE_RECORDS));
  ASSERT_GE(counts.n[FAULT_WRITE], 2);
  ASSERT_EQ(counts.n[FAULT_CLOSE], 2);
  ASSERT_EQ(counts.n[FAULT_CUT], 0);

  for (const FaultPoint& f : every_fault(counts)) {
    SCOPED_TRACE(describe(f));
    std::remove(out.c_str());
    fault_reset();
    fault_arm(f.op, f.nth, f.kind);
    CvtRun r = convert(table, out);
    fault_reset();

    Letter want = expected_letter(f, counts);
    bool held = true;
    auto check = [&](bool ok, const std::string& what) {
      if (!ok) {
        held = false;
        ADD_FAILURE() << what << " (expected " << letter_name(want) << ")";
      }
    };
    check(r.status == (want == OK ? 0 : 1), "exit status " + std::to_string(r.status));
    check(r.console.find(message_of(want, table, out)) != std::string::npos, "message missing: " + r.console.substr(0, 200));
    check(read_file_bytes(table) == table_bytes, "the table changed");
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
    tally_fault(held);
  }
}

}  // namespace

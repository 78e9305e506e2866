// Tables whose header does not match the file: the converter ends with the
// failure the flow reaches, status 1, and never changes the table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cvt_fixture.h"
#include "host/fault.h"
#include "support/temp_dir.h"

namespace {

// Low byte first: 4002 (0FA2h) gives A2h 0Fh. The brace list makes a string of exactly two bytes,
// so zero bytes are kept.
std::string le16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A 32-byte file header, a 32-byte descriptor for each of the ten fields and one end byte: 353.
constexpr long HEADER_LENGTH = 32 * 10 + 33;
// The flag byte and 193 bytes of text.
constexpr long RECORD_LENGTH = 194;

struct HeaderCase {
  const char* what;
  long offset;         // where the patch goes; -1 cuts the file instead
  std::string bytes;   // the patch, or the decimal length to cut to
  std::string expect;  // standard output after the opening colour
  std::string error;   // standard error
  std::string out;     // the output file's bytes
};

TEST(CvtLyingHeader, EndsWithTheFailureReachedAndLeavesTheTable) {
  TempDir dir;
  const std::string table = dir.file("LIE.DBF");
  const std::string line = "A.TXT 100       \r\n";
  const std::string cyan = "\x1b[46m";
  const std::string read_error = "ファイルエラー\r\n";
  const std::string bad_layout = table + " のレコード構造が読めません\r\n";
  // The table holds four records, caption, help and two equal file records, so a count of 2 leaves
  // nothing to export. With a count too high, both lines come out before the read past record 4
  // fails. The cuts fall at 353 + 3 * 194 + 50 = 985, after one whole file record, and at 353 + 2
  // * 194 = 741, just before the flag of the first one.
  const HeaderCase cases[] = {
      {"record length 0", 10, le16(0), "", bad_layout, ""},
      {"record length 4002", 10, le16(4002), "", bad_layout, ""},
      {"record length 65535", 10, le16(65535), "", bad_layout, ""},
      {"record length 193", 10, le16(193), "", bad_layout, ""},
      {"header length past the end", 8, le16(30000), cyan, read_error, ""},
      {"header length negative", 8, le16(0xFFFF), cyan, read_error, ""},
      {"count far beyond the file", 4, le32(1000000), cyan + line + line, read_error, line + line},
      {"count 2^31 - 1", 4, le32(0x7FFFFFFF), cyan + line + line, read_error, line + line},
      {"count negative", 4, le32(0xFFFFFFFF), "", table + " には　レコードがありません\r\n", ""},
      {"count 2", 4, le32(2), "", table + " には　レコードがありません\r\n", ""},
      {"file cut inside record 4", -1, std::to_string(HEADER_LENGTH + 3 * RECORD_LENGTH + 50), cyan + line, read_error,
       line},
      {"file cut inside the flag of record 3", -1, std::to_string(HEADER_LENGTH + 2 * RECORD_LENGTH), cyan, read_error,
       ""},
  };
  for (const HeaderCase& c : cases) {
    fault_reset();
    std::filesystem::remove(table);
    const std::string out = dir.file("OUT.TXT");
    // Otherwise the output of an earlier case could pass for this one's.
    std::filesystem::remove(out);
    ASSERT_TRUE(build_pelmora(table, {{' ', record_text({"A.TXT", "100"})}, {' ', record_text({"A.TXT", "100"})}}));
    if (c.offset >= 0) {
      patch_file(table, c.offset, c.bytes);
    } else {
      ASSERT_EQ(::truncate(table.c_str(), std::stol(c.bytes)), 0);
    }
    // Taken after the patch or cut, so the last comparison is with the damaged table, not the one
    // built.
    const std::string before = read_file_bytes(table);
    CvtOutcome r = run_cvt({table, out, "BLANK"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.console, "\x1b[m" + c.expect) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(read_file_bytes(out), c.out) << c.what;
    EXPECT_EQ(read_file_bytes(table), before) << c.what;
  }
}

}  // namespace

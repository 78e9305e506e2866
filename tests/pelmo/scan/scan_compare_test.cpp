// The comparison of a scan: a record is the file its path line names, byte
// for byte.  New files, changed status, gone records (not under a folder
// that could not be read; not again when marked), repeats of a path, and
// names that do not fit FILENAME, skipped or shortened.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/file_status.h"
#include "pelmo/scan/scan_compare.h"
#include "pelmo/scan/scan_listing.h"

namespace {

// Gives the bytes of a u8 literal as a std::string, which cannot be built from char8_t directly.
// Used where a test needs UTF-8 whatever encoding plain literals are compiled to.
std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The second member is the offset of the name within the path: for /d/same.txt the last slash is
// at 2, so the name starts at 3. Without a slash, npos + 1 wraps to 0 and the whole path is the
// name.
ScanFile file(const std::string& path, int64_t size, int64_t mtime = 1700000000) {
  return ScanFile{path, static_cast<uint32_t>(path.rfind('/') + 1), size, mtime};
}

// The status fields a file of that size and time gets.
std::string status_of(int64_t size, int64_t mtime) {
  // Expected fields come from the same conversion calls instead of literals, so no test spells out
  // a date. The result is a fixed-width block without a terminator, hence the explicit length when
  // the string is built.
  HostFileStatus st{};
  EXPECT_EQ(host_file_status_of(true, false, size, mtime, &st), 0);
  char out[FILE_STATUS_FIELDS_LENGTH];
  file_status_fields(st, out);
  return std::string(out, sizeof out);
}

// The form doubles as the key, which holds for the plain ASCII paths used here, where both are the
// same text. The name must fit r.name and the status must have at least sizeof r.status bytes,
// since both are copied without a check.
ScanRecord record(int32_t n, const std::string& form, const std::string& name, const std::string& status,
                  bool marked = false) {
  ScanRecord r{};
  r.number = n;
  r.marked = marked;
  r.key = form;
  // Fields are padded with spaces, not zeros, so a short name fills its whole width.
  std::memset(r.name, ' ', sizeof r.name);
  std::memcpy(r.name, name.data(), name.size());
  std::memcpy(r.status, status.data(), sizeof r.status);
  return r;
}

// The lists in a ScanChange hold indexes into the records vector, not record numbers: index 2 of
// the first test is record 5. Pass the same vector that scan_compare was given.
std::vector<int32_t> numbers(const std::vector<size_t>& at, const std::vector<ScanRecord>& records) {
  std::vector<int32_t> n;
  for (size_t r : at) n.push_back(records[r].number);
  return n;
}

TEST(ScanCompare, EachFileMeetsTheRecordOfItsPath) {
  ScanWalk walk;
  walk.files = {file("/d/same.txt", 10),
                file("/d/grown.txt", 20),
                file("/d/new.txt", 5),
                file("/d/sub/same.txt", 10),
                file("/d/touched.txt", 7, 1700000500),
                file("/d/marked.txt", 1)};
  // Records 3 and 6 match in path, size and time and make up the two unchanged. Record 6 shows
  // that a differing FILENAME is no change, because only the path decides which file a record is.
  const std::vector<ScanRecord> records = {
      record(3, "/d/same.txt", "same.txt", status_of(10, 1700000000)),
      record(4, "/d/grown.txt", "grown.txt", status_of(3, 1700000000)),
      record(5, "/d/gone.txt", "gone.txt", status_of(1, 1700000000)),
      // The same name in another folder is another file.
      record(6, "/d/sub/same.txt", "RENAMED.TXT", status_of(10, 1700000000)),
      record(7, "/d/touched.txt", "touched.txt", status_of(7, 1700000000)),
      record(8, "/d/same.txt", "same.txt", status_of(10, 1700000000)),  // repeats record 3
      record(9, "/d/marked.txt", "marked.txt", status_of(2, 1700000000), true),
      record(10, "/d/also-gone", "also-gone", status_of(1, 1700000000), true),
  };
  ScanChange c;
  scan_compare(walk, records, SCAN_NAMES_SKIP, &c);
  ASSERT_EQ(c.added.size(), 1u);
  EXPECT_EQ(c.added[0].key, "/d/new.txt");
  // Seven bytes of name and five spaces fill the twelve of the field.
  EXPECT_EQ(std::string(c.added[0].name, 12), "new.txt     ");
  EXPECT_EQ(std::string(c.added[0].status, sizeof c.added[0].status), status_of(5, 1700000000));
  ASSERT_EQ(c.updated.size(), 3u);
  EXPECT_EQ(records[c.updated[0].record].number, 4);
  EXPECT_EQ(std::string(c.updated[0].status, sizeof c.updated[0].status), status_of(20, 1700000000));
  EXPECT_EQ(records[c.updated[1].record].number, 7) << "a new time alone is a change";
  EXPECT_EQ(records[c.updated[2].record].number, 9) << "a marked record whose file is there is kept up";
  EXPECT_EQ(numbers(c.gone, records), std::vector<int32_t>{5});
  EXPECT_EQ(c.gone_marked, 1) << "record 10 was marked already";
  EXPECT_EQ(numbers(c.repeated, records), std::vector<int32_t>{8});
  EXPECT_EQ(c.unchanged, 2);
  // The second argument says whether gone records are to be marked. Here it is false, and the
  // added and updated records alone are reason to write.
  EXPECT_TRUE(scan_change_writes(c, false));

  // The same files again, all records up to date: nothing to write, even
  // with gone records when they are not to be marked.
  ScanChange again;
  // Indexes 1, 4 and 6 are records 4, 7 and 9, the three that were updated above; each gets the
  // status of its file.
  std::vector<ScanRecord> now = records;
  std::memcpy(now[1].status, status_of(20, 1700000000).data(), FILE_STATUS_FIELDS_LENGTH);
  std::memcpy(now[4].status, status_of(7, 1700000500).data(), FILE_STATUS_FIELDS_LENGTH);
  std::memcpy(now[6].status, status_of(1, 1700000000).data(), FILE_STATUS_FIELDS_LENGTH);
  // Drops /d/new.txt, which has no record and would be added again.
  walk.files.erase(walk.files.begin() + 2);
  scan_compare(walk, now, SCAN_NAMES_SKIP, &again);
  EXPECT_TRUE(again.added.empty() && again.updated.empty());
  // Record 5 is still gone and record 8 still repeats a path, yet neither calls for a write by
  // itself.
  EXPECT_FALSE(scan_change_writes(again, false));
  EXPECT_TRUE(scan_change_writes(again, true)) << "record 5 is gone and to be marked";
}

TEST(ScanCompare, NothingUnderAFolderThatCouldNotBeReadIsGone) {
  ScanWalk walk;
  // An unknown entry covers itself and everything below it. No file was found, so all four records
  // lack one, but only 6 counts as gone: /d/closedx begins with the text of /d/closed without
  // lying under it.
  walk.unknown = {"/d/closed", "/d/unseen.txt"};
  const std::string st = status_of(1, 1700000000);
  const std::vector<ScanRecord> records = {record(3, "/d/closed/a", "a", st), record(4, "/d/closed/x/b", "b", st),
                                           record(5, "/d/unseen.txt", "unseen.txt", st),
                                           record(6, "/d/closedx", "closedx", st)};
  ScanChange c;
  scan_compare(walk, records, SCAN_NAMES_SKIP, &c);
  EXPECT_EQ(numbers(c.gone, records), std::vector<int32_t>{6});
}

TEST(ScanCompare, ANameThatDoesNotFitIsLeftOutOrShortened) {
  ScanWalk walk;
  // One name for each reason not to fit: 13 bytes, a character without a Shift-JIS form, and a
  // byte that is no UTF-8. The last name has exactly 12 bytes and marks the limit that still fits.
  walk.files = {file("/d/1234567890123", 1), file(u8s(u8"/d/😀.txt"), 1), file("/d/latin\xE9.txt", 1),
                file("/d/123456789012", 1)};
  ScanChange skip;
  scan_compare(walk, {}, SCAN_NAMES_SKIP, &skip);
  ASSERT_EQ(skip.added.size(), 1u);
  EXPECT_EQ(std::string(skip.added[0].name, 12), "123456789012");
  ASSERT_EQ(skip.left_out.size(), 3u);
  EXPECT_EQ(skip.left_out[0].why,
            "its name needs 13 bytes, the field holds 12; left out (--long-names short gives it a short name)");
  EXPECT_NE(skip.left_out[1].why.find("U+1F600"), std::string::npos) << skip.left_out[1].why;
  EXPECT_NE(skip.left_out[2].why.find("UTF-8"), std::string::npos) << skip.left_out[2].why;

  ScanChange shortened;
  scan_compare(walk, {}, SCAN_NAMES_SHORT, &shortened);
  // Added entries keep the order of the walk, so index 0 is the 13-byte name, 2 the latin one and
  // 3 the name that fits and stays as it is.
  ASSERT_EQ(shortened.added.size(), 4u);
  EXPECT_TRUE(shortened.left_out.empty());
  EXPECT_TRUE(shortened.added[0].short_name);
  EXPECT_FALSE(shortened.added[3].short_name);
  EXPECT_EQ(shortened.added[2].key, "/d/latin%E9.txt") << "the full name is kept in the path line";
  // The start, a ~ with three digits and .txt share 12 bytes, which leaves four for the start. The
  // digits depend on the whole name and are not spelled out here.
  EXPECT_EQ(std::string(shortened.added[2].name, 12).substr(0, 5), "lati~");

  // A record already there for a long name is met by its path, whatever
  // the choice for new names.
  const std::vector<ScanRecord> records = {record(3, "/d/1234567890123", "1234567~ABC", status_of(1, 1700000000))};
  ScanChange met;
  scan_compare(walk, records, SCAN_NAMES_SKIP, &met);
  // The 13-byte name now belongs to record 3 and has the same size and time, so of the three names
  // that do not fit only two are still left out.
  EXPECT_EQ(met.unchanged, 1);
  EXPECT_EQ(met.left_out.size(), 2u);
}

TEST(ScanListing, TheChangeFolderByFolderAndTheCounts) {
  ScanWalk walk;
  // 120 * 1024 + 5 bytes is just over 120K and is listed as 121K, so a size in K is rounded up;
  // 3000 is still printed in bytes.
  walk.files = {file("/d/NEW.LZH", 120 * 1024 + 5, 1700000000), file("/d/a/README.Debian.gz", 3000),
                file("/d/OLD.TXT", 5), file("/d/b/x.txt", 1)};
  walk.links = 2;
  // Two reports go in, but the counts below show one entry left out: not every kind of report is
  // counted there.
  walk.reports.push_back(ScanReport{"/d/fifo", SCAN_SPECIAL, 0, HOST_ENTRY_FIFO, ""});
  walk.reports.push_back(ScanReport{"/d/late", SCAN_CHANGING, 0, HOST_ENTRY_FILE, ""});
  const std::vector<ScanRecord> records = {
      record(12, "/d/OLD.TXT", "OLD.TXT", status_of(3, 1700000000)),
      record(40, "/d/GONE.DOC", "GONE.DOC", status_of(3, 1700000000)),
      record(41, "/d/OLD.TXT", "OLD.TXT", status_of(3, 1700000000)),
      record(42, "/d/b/x.txt", "x.txt", status_of(1, 1700000000)),
  };
  ScanChange c;
  scan_compare(walk, records, SCAN_NAMES_SHORT, &c);
  OutBuffer out;
  // 5001 is the number the first added record will get; the next one listed as added gets 5002.
  scan_list_change(walk, records, c, 5001, &out);
  // The date as the listing prints it: eight bytes from offset 5 of the status fields. Both added
  // files share this time, so one string serves both lines.
  const std::string date = status_of(0, 1700000000).substr(5, 8);
  // Within a folder the lines go by name, whatever their kind, so record 40 comes before record
  // 12. The repeat follows the record it repeats. /d/b has no heading because its one file is
  // unchanged.
  EXPECT_EQ(out.bytes,
            "/d:\n"
            "- GONE.DOC  record 40\n"
            "+ NEW.LZH  121K  " +
                date + "  record 5001\n" + u8s(u8"~ OLD.TXT  size 3 → 5  record 12\n") +
                "= OLD.TXT  record 41 repeats the path of record 12\n"
                "/d/a:\n"
                "+ READM~821.gz  3000  " +
                date + "  record 5002  (README.Debian.gz)\n");
  // The third argument is the dry run and the fourth the marking of gone records, which adds
  // "(marked deleted)".
  EXPECT_EQ(
      scan_counts_line(walk, c, false, true),
      "2 added, 1 updated, 1 gone (marked deleted), 1 unchanged; 1 entry left out, 2 symbolic links not followed, "
      "1 repeated record");
  // The same change as a dry run: the verbs turn to what would be done, and the line ends by
  // saying that nothing was written.
  EXPECT_EQ(scan_counts_line(walk, c, true, false),
            "dry run: 2 to add, 1 to update, 1 gone, 1 unchanged; 1 entry left out, 2 symbolic links not followed, "
            "1 repeated record; nothing was written");
}

}  // namespace

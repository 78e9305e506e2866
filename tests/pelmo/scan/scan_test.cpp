// pelmo scan through the built program, on generated trees: a catalogue
// made, brought up to date after changes (exactly the new, changed and gone
// files, every other byte as it was), a rescan that writes nothing, names
// that cannot be FILENAME listed and never an abort, the tag that says
// which records a scan compares with, and a dry run that writes nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "db/layout.h"
#include "host/charset.h"
#include "host/file.h"
#include "host/file_lock.h"
#include "pelmo/record_edit_fixture.h"
#include "support/file_bytes.h"
#include "support/hostile_name.h"

namespace {

// A file of that size (its bytes written, not a hole) and modification time.
void make_file(const std::string& path, size_t size, time_t when) {
  write_file_bytes(path, std::string(size, 'x'));
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class ScanTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string dbf = dir.file("CAT.DBF"), dbt = dir.file("CAT.DBT"), tree = dir.file("tree");
  void SetUp() override {
    std::string out;
    ASSERT_EQ(run_program(dir.path, "pelmo new " + dbf, &out), 0) << out;
    std::filesystem::create_directory(tree);
  }
  int run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    std::string o, e;
    return run_program(dir.path, "pelmo " + args, out ? out : &o, err ? err : &e);
  }
  // The last line of a scan's output: its counts.
  static std::string counts(const std::string& out) {
    const size_t end = out.size() > 0 && out.back() == '\n' ? out.size() - 1 : out.size();
    const size_t start = out.rfind('\n', end == 0 ? 0 : end - 1);
    return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
  }
};

// The name of file k of the generated tree: long, Japanese, spaced, plain.
std::string generated_name(int k) {
  const std::string n = std::to_string(k);
  switch (k % 5) {
    case 0: return "a long name with spaces " + n + ".txt";
    case 1: return reinterpret_cast<const char*>(u8"資料") + n + ".TXT";
    case 2: return "a b " + n;
    case 3: return "F" + n + ".DAT";
    default: return reinterpret_cast<const char*>(u8"議事録の長い名前") + n + ".doc";
  }
}

// The fields FILESIZE .. FILETIME of a record.
std::string status_bytes(const std::string& table, int64_t n) {
  return table.substr(static_cast<size_t>(field_at(n, 1)), 21);
}

TEST_F(ScanTest, AGeneratedTreeKeptUpToDateChangesExactlyWhatChangedOnDisk) {
  // 5,000 files in 50 folders two levels deep, with links and special
  // files beside them.
  std::vector<std::string> files;
  for (int f = 0; f < 50; ++f) {
    const std::string folder = tree + "/" + (f % 2 ? "sub " : "dir") + std::to_string(f / 2) + (f % 2 ? "/inner" : "");
    std::filesystem::create_directories(folder);
    for (int k = 0; k < 100; ++k) {
      const int id = f * 100 + k;
      files.push_back(folder + "/" + generated_name(id));
      make_file(files.back(), static_cast<size_t>(id % 300), 1700000000 + id);
    }
    std::filesystem::create_symlink(files.back(), folder + "/link to last");
    if (f % 10 == 0) {
      ASSERT_EQ(make_hostile(HOSTILE_FIFO, folder + "/fifo", folder + "/../victim" + std::to_string(f)), "");
    }
  }
  // The victims of make_hostile are files too.
  const int extra = 5;

  std::string out, err;
  ASSERT_EQ(run("scan CAT.DBF tree --recursive --long-names short", &out, &err), 0) << err;
  EXPECT_EQ(counts(out),
            "5,005 added, 0 updated, 0 gone, 0 unchanged; 5 entries left out, 50 symbolic links not followed");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 5) << err;
  EXPECT_NE(err.find("/fifo: a FIFO, not a regular file; skipped"), std::string::npos) << err;
  const int32_t first_count = 2 + 5000 + extra;
  std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
  ASSERT_EQ(le32_at(table, 4), static_cast<uint32_t>(first_count));
  ASSERT_EQ(run("check CAT.DBF", &out), 0) << out;

  // Ten files changed (five in size, five in time alone), five removed,
  // seven new.
  std::set<std::string> changed, removed;
  for (int k = 0; k < 10; ++k) {
    const std::string& path = files[static_cast<size_t>(k * 497 + 3)];
    make_file(path, k < 5 ? 1000 + static_cast<size_t>(k) : static_cast<size_t>((k * 497 + 3) % 300), 1710000000 + k);
    changed.insert(path);
  }
  for (int k = 0; k < 5; ++k) {
    const std::string& path = files[static_cast<size_t>(k * 731 + 11)];
    std::filesystem::remove(path);
    removed.insert(path);
  }
  for (int k = 0; k < 7; ++k)
    make_file(tree + "/dir" + std::to_string(k) + "/" + generated_name(90000 + k), 7, 1720000000);
  age_header(dbf);
  table = read_file_bytes(dbf);
  memo = read_file_bytes(dbt);

  ASSERT_EQ(run("scan CAT.DBF tree --recursive --long-names short --mark-missing", &out, &err), 0) << err;
  EXPECT_EQ(counts(out),
            "7 added, 10 updated, 5 gone (marked deleted), 4,990 unchanged; 5 entries left out, "
            "50 symbolic links not followed");
  EXPECT_EQ(std::count(out.begin(), out.end(), '+'), 7) << out;
  const std::string after = read_file_bytes(dbf), memo_after = read_file_bytes(dbt);
  ASSERT_EQ(le32_at(after, 4), static_cast<uint32_t>(first_count + 7));
  ASSERT_EQ(after.size(), table.size() + 7 * LAYOUT_RECORD_LENGTH);

  // Every byte that differs belongs to what changed: the header's date and
  // count, the status fields of the ten, the flags of the five, the new
  // records (from the old end mark on).
  std::vector<std::pair<int64_t, int64_t>> allowed = {{1, 8},
                                                      {flag_at(first_count + 1), static_cast<int64_t>(after.size())}};
  int updated = 0, marked = 0;
  for (int64_t n = 3; n <= first_count; ++n) {
    if (status_bytes(after, n) != status_bytes(table, n)) {
      ++updated;
      allowed.push_back({field_at(n, 1), field_at(n, 4)});
    }
    if (after[flag_at(n)] != table[flag_at(n)]) {
      EXPECT_EQ(after[flag_at(n)], '*');
      ++marked;
      allowed.push_back({flag_at(n), flag_at(n) + 1});
    }
  }
  EXPECT_EQ(updated, 10);
  EXPECT_EQ(marked, 5);
  EXPECT_TRUE(differ_only_in(table, after.substr(0, table.size()), allowed));
  // The memo file: the old texts as they were, the new ones after them.
  EXPECT_EQ(memo_after.compare(4, memo.size() - 5, memo, 4, memo.size() - 5), 0);
  EXPECT_GT(memo_after.size(), memo.size());
  ASSERT_EQ(run("check CAT.DBF", &out), 0) << out;

  // The records of the changed files hold their new status, the gone
  // ones are found by their folder, and a third scan writes nothing.
  std::string shown;
  for (const std::string& path : removed) {
    ASSERT_EQ(run("search CAT.DBF '" + path + "' --field memo --deleted", &shown), 0) << path;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
  }
  const FileState table_state = file_state(dbf), memo_state = file_state(dbt);
  ASSERT_EQ(run("scan CAT.DBF tree --recursive --long-names short --mark-missing", &out, &err), 0) << err;
  EXPECT_EQ(counts(out),
            "0 added, 0 updated, 0 gone, 5,007 unchanged; 5 entries left out, 50 symbolic links not followed");
  EXPECT_TRUE(same_state(table_state, file_state(dbf)) && same_state(memo_state, file_state(dbt)))
      << "a scan that finds nothing to change writes nothing, not even a time";

  // Pelmaint's compacting copy keeps every record but the five marked.
  ASSERT_EQ(run("compact " + dbf + " " + dir.file("COPY.DBF"), &out, &err), 0) << err;
  EXPECT_EQ(le32_at(read_file_bytes(dir.file("COPY.DBF")), 4), static_cast<uint32_t>(first_count + 7 - 5));
  ASSERT_EQ(run("check COPY.DBF", &out), 0) << out;
}

TEST_F(ScanTest, NoNameAbortsTheScanAndEverySkippedNameIsListed) {
  const std::vector<std::string> bad = {
      "1234567890123.txt", reinterpret_cast<const char*>(u8"😀.txt"),
      "latin\xE9.txt",     "new\nline.txt",
      "esc\x1B]0;t\x07",   reinterpret_cast<const char*>(u8"とても長い日本語の名前.txt"),
      "tab\tname"};
  for (const std::string& name : bad) make_file(tree + "/" + name, 1, 1700000000);
  make_file(tree + "/good.txt", 1, 1700000000);
  make_file(tree + "/" + reinterpret_cast<const char*>(u8"目録.TXT"), 2, 1700000000);
  std::filesystem::create_directory(tree + "/sub\nfolder");
  make_file(tree + "/sub\nfolder/inside.txt", 1, 1700000000);

  std::string out, err;
  ASSERT_EQ(run("scan CAT.DBF tree --recursive", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "2 added, 0 updated, 0 gone, 0 unchanged; 8 entries left out");
  for (const std::string& says : {
           std::string("tree/1234567890123.txt: its name needs 17 bytes, the field holds 12; left out"),
           std::string(
               reinterpret_cast<const char*>(u8"tree/😀.txt: its name U+1F600 (😀) has no Shift-JIS form; left out")),
           std::string("tree/latin\\xE9.txt: its name is no UTF-8: byte 6 (E9h) begins no character or cuts one short; "
                       "left out"),
           std::string("tree/new\\nline.txt: a file whose name holds a control character; skipped"),
           std::string("tree/esc\\x1B]0;t\\x07: a file whose name holds a control character; skipped"),
           std::string("tree/tab\\tname: a file whose name holds a control character; skipped"),
           std::string("tree/sub\\nfolder: a folder whose name holds a control character; skipped"),
           std::string(reinterpret_cast<const char*>(u8"tree/とても長い日本語の名前.txt: its name needs 26 bytes")),
       })
    EXPECT_NE(err.find(says), std::string::npos) << says << "\n" << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 8) << err;
  EXPECT_EQ(err.find('\x1B'), std::string::npos) << "no control character reaches the terminal";
  EXPECT_EQ(le32_at(read_file_bytes(dbf), 4), 4u);

  // With short names every name that is not refused gets a record, and a
  // later scan finds each of them again.
  ASSERT_EQ(run("scan CAT.DBF tree --recursive --long-names short", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "4 added, 0 updated, 0 gone, 2 unchanged; 4 entries left out");
  const FileState table_state = file_state(dbf);
  ASSERT_EQ(run("scan CAT.DBF tree --recursive --long-names skip", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "0 added, 0 updated, 0 gone, 6 unchanged; 4 entries left out");
  EXPECT_TRUE(same_state(table_state, file_state(dbf)));
  ASSERT_EQ(run("check CAT.DBF", &out), 0) << out;
}

// A character of a name without a Shift-JIS form is named by its code, and
// shown too only when a person sees it alone: a no-break space, a zero-width
// space or a combining mark would show nothing, or join the parenthesis.
TEST_F(ScanTest, ACharacterWithoutAShiftJisFormIsShownOnlyWhenItIsSeen) {
  const struct Case {
    std::string name;  // UTF-8, on disk
    std::string says;  // the reason
  } cases[] = {
      {u8s(u8"a😀.txt"), u8s(u8"its name U+1F600 (😀) has no Shift-JIS form")},
      {"nb\xC2\xA0sp.txt", "its name U+00A0 has no Shift-JIS form"},
      {"zw\xE2\x80\x8Bsp.txt", "its name U+200B has no Shift-JIS form"},
      {"e\xCC\x81.txt", "its name U+0301 has no Shift-JIS form"},
  };
  for (const Case& c : cases) make_file(tree + "/" + c.name, 1, 1700000000);
  std::string out, err;
  ASSERT_EQ(run("scan CAT.DBF tree", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "0 added, 0 updated, 0 gone, 0 unchanged; 4 entries left out");
  for (const Case& c : cases)
    EXPECT_NE(err.find("tree/" + c.name + ": " + c.says + "; left out (--long-names short gives it a short name)\n"),
              std::string::npos)
        << c.says << "\n"
        << err;
}

// A name that FILENAME would hold as another character is not the file's
// name: the scan leaves it out with the reason pelmo add refuses it for, or
// gives it a short name, and never stores it changed.
TEST_F(ScanTest, ANameThatShiftJisWouldChangeIsNeverStoredChanged) {
  const struct Case {
    std::string name;          // UTF-8, on disk
    std::string stored;        // what FILENAME would read back as; "" when it is the name
    std::string short_prefix;  // of its short name, up to the mark's "~"
  } cases[] = {
      {u8s(u8"A〜B.TXT"), u8s(u8"A～B.TXT"), "A_B~"},  // U+301C as U+FF5E
      {u8s(u8"A−1.TXT"), u8s(u8"A－1.TXT"), "A_1~"},   // U+2212 as U+FF0D
      {u8s(u8"¬.TXT"), u8s(u8"￢.TXT"), "_~"},         // U+00AC as U+FFE2
      {u8s(u8"¥100.TXT"), "\\100.TXT", "_100~"},       // U+00A5 as the backslash
      {u8s(u8"‖.TXT"), u8s(u8"∥.TXT"), "_~"},          // U+2016 as U+2225
      {u8s(u8"—.TXT"), u8s(u8"―.TXT"), "_~"},          // U+2014 as U+2015
      {u8s(u8"A～B.TXT"), "", ""},
      {u8s(u8"∥.TXT"), "", ""},
      {u8s(u8"①.TXT"), "", ""},
      {u8s(u8"髙.TXT"), "", ""},
      {u8s(u8"ｶﾅ.TXT"), "", ""},
  };
  std::set<std::string> kept;
  for (const Case& c : cases) {
    make_file(tree + "/" + c.name, 1, 1700000000);
    if (c.stored.empty()) kept.insert(c.name);
  }
  // Every FILENAME of the table, read back.
  auto filenames = [&] {
    const std::string table = read_file_bytes(dbf);
    std::vector<std::string> names;
    for (int64_t n = 3; n <= le32_at(table, 4); ++n) {
      const char* field = table.data() + field_at(n, 0);
      names.push_back(sjis_to_utf8(field, static_cast<size_t>(layout_trimmed_width(field, 12))));
    }
    return names;
  };

  std::string out, err;
  ASSERT_EQ(run("scan CAT.DBF tree", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "5 added, 0 updated, 0 gone, 0 unchanged; 6 entries left out");
  const std::vector<std::string> stored = filenames();
  EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), kept);
  EXPECT_EQ(stored.size(), kept.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string says = "tree/" + c.name + ": its name would be stored as \"" + c.stored +
                             "\", which is not the file's name: Shift-JIS holds a character of it only as another "
                             "one; left out (--long-names short gives it a short name)\n";
    EXPECT_EQ(err.find(says) != std::string::npos, !c.stored.empty()) << err;
    EXPECT_EQ(out.find("+ " + c.name + "  1  ") != std::string::npos, c.stored.empty()) << out;
  }
  const FileState table_state = file_state(dbf), memo_state = file_state(dbt);
  ASSERT_EQ(run("scan CAT.DBF tree", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "0 added, 0 updated, 0 gone, 5 unchanged; 6 entries left out");
  EXPECT_TRUE(same_state(table_state, file_state(dbf)) && same_state(memo_state, file_state(dbt)));

  // Short names for them, listed with the names of their files, and found
  // again by the next scan.
  ASSERT_EQ(run("scan CAT.DBF tree --long-names short", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "6 added, 0 updated, 0 gone, 5 unchanged");
  EXPECT_EQ(err, "");
  const std::vector<std::string> now = filenames();
  ASSERT_EQ(now.size(), std::size(cases));
  for (const Case& c : cases) {
    if (c.stored.empty()) continue;
    SCOPED_TRACE(c.name);
    const size_t line = out.find("  (" + c.name + ")\n");
    ASSERT_NE(line, std::string::npos) << out;
    const size_t begin = out.rfind("\n+ ", line) + 3;
    const std::string short_name = out.substr(begin, out.find(' ', begin) - begin);
    EXPECT_EQ(short_name.substr(0, c.short_prefix.size()), c.short_prefix);
    EXPECT_EQ(std::count(now.begin(), now.end(), short_name), 1);
  }
  const FileState short_state = file_state(dbf), short_memo = file_state(dbt);
  ASSERT_EQ(run("scan CAT.DBF tree --long-names short", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "0 added, 0 updated, 0 gone, 11 unchanged");
  EXPECT_TRUE(same_state(short_state, file_state(dbf)) && same_state(short_memo, file_state(dbt)));
  ASSERT_EQ(run("check CAT.DBF", &out), 0) << out;
}

TEST_F(ScanTest, ATagSaysWhichRecordsAScanComparesWithAndNewRecordsCarryIt) {
  make_file(tree + "/a.txt", 1, 1700000000);
  make_file(tree + "/b.txt", 2, 1700000000);
  std::string out, err;
  ASSERT_EQ(run("scan CAT.DBF tree --tag FIELD_A=DISK07", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "2 added, 0 updated, 0 gone, 0 unchanged");
  std::string table = read_file_bytes(dbf);
  EXPECT_EQ(table.substr(static_cast<size_t>(field_at(3, 4)), 30), "DISK07" + std::string(24, ' '));

  // Another disk mounted at the same place: its records are its own.
  std::filesystem::remove(tree + "/a.txt");
  make_file(tree + "/c.txt", 3, 1700000000);
  ASSERT_EQ(run("scan CAT.DBF tree --tag FIELD_A=DISK08 --dry-run", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "dry run: 2 to add, 0 to update, 0 gone, 0 unchanged; nothing was written");
  ASSERT_EQ(run("scan CAT.DBF tree --tag FIELD_A=DISK07", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "1 added, 0 updated, 1 gone, 1 unchanged");
  EXPECT_NE(out.find("- a.txt  record 3\n"), std::string::npos) << out;

  // A tag by caption, and tags that cannot be.
  EXPECT_EQ(
      run(std::string("scan CAT.DBF tree --dry-run --tag ") + reinterpret_cast<const char*>(u8"（Ａ）") + "=DISK07",
          &out, &err),
      0)
      << err;
  EXPECT_EQ(counts(out), "dry run: 0 to add, 0 to update, 1 gone, 2 unchanged; nothing was written")
      << "a.txt stays gone until it is marked";
  const FileState state = file_state(dbf);
  EXPECT_EQ(run("scan CAT.DBF tree --tag FILENAME=x", &out, &err), 1);
  EXPECT_NE(err.find("FILENAME: a tag is one of the free fields FIELD_A to FIELD_E"), std::string::npos) << err;
  EXPECT_EQ(run("scan CAT.DBF tree --tag FIELD_B=", &out, &err), 1);
  EXPECT_NE(err.find("FIELD_B: a tag needs a value"), std::string::npos) << err;
  EXPECT_EQ(run("scan CAT.DBF tree --tag NOFIELD=1", &out, &err), 1);
  EXPECT_TRUE(same_state(state, file_state(dbf)));
}

TEST_F(ScanTest, NothingUnderAFolderThatCannotBeReadIsGone) {
  // Why another user: the tests may run as root, whom no mode keeps out.
  std::string as;
  if (geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "setpriv is needed to run as another user";
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  std::filesystem::create_directory(tree + "/closed");
  make_file(tree + "/closed/a.txt", 1, 1700000000);
  make_file(tree + "/open.txt", 1, 1700000000);
  std::string out, err;
  ASSERT_EQ(run("scan CAT.DBF tree --recursive", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "2 added, 0 updated, 0 gone, 0 unchanged");
  for (const std::string& p : {dir.path, tree, dbf, dbt}) ::chmod(p.c_str(), 0777);
  ::chmod((tree + "/closed").c_str(), 0);
  const FileState state = file_state(dbf);
  const std::string line = "cd '" + dir.path + "' && " + as +
                           PELMO_BIN_DIR "/pelmo scan CAT.DBF tree --recursive --mark-missing" + " >'" + dir.file("o") +
                           "' 2>'" + dir.file("e") + "'";
  const int status = std::system(line.c_str());
  ::chmod((tree + "/closed").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file_bytes(dir.file("e"));
  EXPECT_EQ(counts(read_file_bytes(dir.file("o"))), "0 added, 0 updated, 0 gone, 1 unchanged; 1 entry left out");
  EXPECT_NE(read_file_bytes(dir.file("e"))
                .find("/tree/closed: the folder cannot be read: Permission denied; nothing under it is called gone"),
            std::string::npos)
      << read_file_bytes(dir.file("e"));
  EXPECT_TRUE(same_state(state, file_state(dbf))) << "nothing was marked";
}

TEST_F(ScanTest, ARecordWrittenInTheNecFormsIsFoundByAScanWithoutThem) {
  const std::string folder = tree + "/" + reinterpret_cast<const char*>(u8"髙橋");
  std::filesystem::create_directory(folder);
  make_file(folder + "/" + reinterpret_cast<const char*>(u8"髙.TXT"), 1, 1700000000);
  std::string out, err;
  ASSERT_EQ(run("scan CAT.DBF tree --recursive --nec-forms", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "1 added, 0 updated, 0 gone, 0 unchanged");
  const std::string table = read_file_bytes(dbf), memo = read_file_bytes(dbt);
  EXPECT_EQ(table.substr(static_cast<size_t>(field_at(3, 0)), 6), "\xEE\xE0.TXT") << "FILENAME in the NEC code of 髙";
  EXPECT_NE(memo.find("/\xEE\xE0\x8B\xB4/\xEE\xE0.TXT\r\n"), std::string::npos) << "the path line too";
  const FileState state = file_state(dbf);
  ASSERT_EQ(run("scan CAT.DBF tree --recursive", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "0 added, 0 updated, 0 gone, 1 unchanged");
  EXPECT_TRUE(same_state(state, file_state(dbf)));
}

TEST_F(ScanTest, TheCatalogueInTheFolderItScansIsNoneOfItsFiles) {
  std::string out, err;
  ASSERT_EQ(run("new tree/IN.DBF", &out, &err), 0) << err;
  make_file(tree + "/a.txt", 1, 1700000000);
  ASSERT_EQ(run("scan tree/IN.DBF tree", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "1 added, 0 updated, 0 gone, 0 unchanged");
  const FileState state = file_state(tree + "/IN.DBF");
  ASSERT_EQ(run("scan tree/IN.DBF tree", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "0 added, 0 updated, 0 gone, 1 unchanged");
  EXPECT_TRUE(same_state(state, file_state(tree + "/IN.DBF")));
}

TEST_F(ScanTest, WithoutRecursiveAFolderIsItsFilesAndADryRunWritesNothing) {
  make_file(tree + "/top.txt", 1, 1700000000);
  std::filesystem::create_directory(tree + "/sub");
  make_file(tree + "/sub/below.txt", 1, 1700000000);
  std::string out, err;
  ASSERT_EQ(run("scan CAT.DBF tree/sub", &out, &err), 0) << err;
  ASSERT_EQ(run("scan CAT.DBF tree/", &out, &err), 0) << err;
  EXPECT_EQ(counts(out), "1 added, 0 updated, 0 gone, 0 unchanged") << "the records of tree/sub are not tree's";
  const std::string real = std::filesystem::canonical(tree).string();
  EXPECT_EQ(out, real + ":\n+ top.txt  1  " + read_file_bytes(dbf).substr(static_cast<size_t>(field_at(4, 2)), 8) +
                     "  record 4\n" + counts(out) + "\n");

  std::filesystem::remove(tree + "/sub/below.txt");
  make_file(tree + "/top.txt", 5, 1700000100);
  const FileState table_state = file_state(dbf), memo_state = file_state(dbt);
  ASSERT_EQ(run("scan CAT.DBF tree --recursive --dry-run --mark-missing", &out, &err), 0) << err;
  EXPECT_EQ(counts(out),
            "dry run: 0 to add, 1 to update, 1 gone (to be marked deleted), 0 unchanged; nothing was written");
  EXPECT_NE(out.find(reinterpret_cast<const char*>(u8"~ top.txt  size 1 → 5, time ")), std::string::npos) << out;
  EXPECT_NE(out.find("- below.txt  record 3\n"), std::string::npos) << out;
  EXPECT_TRUE(same_state(table_state, file_state(dbf)) && same_state(memo_state, file_state(dbt)));

  // A table that another program writes is refused, dry run or not.
  {
    HostLockResult r = HOST_LOCK_FAILED;
    const int held = host_open_locked(dbf.c_str(), HOST_OPEN_WRITING, HOST_LOCK_EXCLUSIVE, 0, &r);
    ASSERT_GE(held, 0);
    for (const char* dry : {"", " --dry-run"}) {
      EXPECT_EQ(run(std::string("scan CAT.DBF tree") + dry, &out, &err), 3) << dry;
      EXPECT_NE(err.find("CAT.DBF is in use by another process"), std::string::npos) << err;
    }
    host_file_close(held);
  }
  EXPECT_TRUE(same_state(table_state, file_state(dbf)) && same_state(memo_state, file_state(dbt)));

  // A folder that is not there, or no folder, refuses the scan.
  EXPECT_EQ(run("scan CAT.DBF tree/none", &out, &err), 2);
  EXPECT_NE(err.find("tree/none: no such folder; nothing was written"), std::string::npos) << err;
  EXPECT_EQ(run("scan CAT.DBF tree/top.txt", &out, &err), 2);
  EXPECT_NE(err.find("tree/top.txt: not a folder"), std::string::npos) << err;
  EXPECT_EQ(run("scan CAT.DBF", &out, &err), 2);
  EXPECT_EQ(run("scan CAT.DBF tree --long-names cut", &out, &err), 2);
  EXPECT_TRUE(same_state(table_state, file_state(dbf)) && same_state(memo_state, file_state(dbt)));
}

}  // namespace

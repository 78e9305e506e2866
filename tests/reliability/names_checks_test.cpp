// Awkward names typed into the jobs' name fields: too long for the field,
// with spaces, with kanji, naming a directory, a read-only file, a dangling
// symbolic link or a link to another file, or a name that is its own memo
// name; and a copy from a current directory that cannot take the work file.  Each gives the message the name
// checks give (or does the job in the right place), never crashes, and never
// writes through a name to another file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/file.h"
#include "maint/jobs.h"
#include "rel_support.h"
#include "tools/sample_db.h"

namespace fs = std::filesystem;

namespace {

// The job picks the maintenance function to run and also the typing: COPY_TARGET puts the name in
// the second field, after SRC.DBF as the source, and the others put it in the first.
enum Job { CREATE, REMOVE, DELETE_ALL, COPY_TARGET };

struct NameCase {
  const char* what;
  Job job;
  std::string name;  // typed after "<dir>/" (UTF-8); starting with "!" typed as it stands
  // Runs once SRC.DBF exists (for the jobs other than CREATE) and before the directory is listed,
  // so it may copy the source, and what it makes counts as there before the job. May be null.
  std::function<void(const std::string& dir)> setup;
  int code;    // message box expected, -1 none
  // A result of 0 also makes the test demand that the directory holds the same entries as before
  // the job.
  int result;  // the job's result
  // "" when the files are as they should be afterwards.
  std::function<std::string(const std::string& dir)> after;
  // Set by the cases that rest on permission bits, since those bits do not hold back root.
  bool unprivileged = false;
};

// The ASSERT leaves only this helper: a build that fails is recorded as a failure, but the case
// that called it still runs on.
void make_table(const std::string& path) {
  ASSERT_EQ(sample_build(path.c_str(), sample_generate(6, 2, SAMPLE_MEMO_MIXED, 3)), 0);
}

// Gives "" when the name is free, so two calls can be joined with + and stay "" only if both names
// are. symlink_status looks at the link itself; a status that followed it would call a dangling
// link absent.
std::string absent(const std::string& dir, const std::string& name) {
  return fs::exists(fs::symlink_status(dir + "/" + name)) ? name + " was made" : "";
}

// The directory's entries, sorted, for "nothing was made".
std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> v;
  // The iterator's order is unspecified, hence the sort below. Only paths are kept, so a file
  // whose bytes changed under the same name does not show here.
  for (const auto& e : fs::recursive_directory_iterator(dir)) v.push_back(e.path().string());
  std::sort(v.begin(), v.end());
  return v;
}

const std::string LINK_TARGET_TEXT = "a file that is no table\n";

std::vector<NameCase> cases() {
  // In the first case the name alone is 44 bytes: with a directory part of 10 bytes or more, slash
  // included, the 50-byte field is full before the dot is reached.
  return {
      {"a name longer than the 50-byte field loses its .DBF", CREATE, std::string(40, 'A') + ".DBF", nullptr, 10, 0,
       nullptr},
      {"a space inside the name is part of it", CREATE, u8s(u8"my data/目録 2026.DBF"),
       [](const std::string& d) { fs::create_directory(d + "/my data"); }, -1, 1,
       [](const std::string& d) -> std::string {
         std::string t = d + u8s(u8"/my data/目録 2026.DBF");
         // A database without file records still counts 2, the two records that stand ahead of
         // them.
         if (file_count(read_file_bytes(t)) != 2) return "the table with spaces in its name is not a new database";
         if (!fs::is_regular_file(d + u8s(u8"/my data/目録 2026.DBT"))) return "its memo file is missing";
         // Cut at its first space, "<dir>/my data/..." would become "<dir>/my".
         return fs::exists(d + "/my") ? "a file cut at the space was made" : "";
       }},
      {"the name ends at the field's last byte that is not a space", CREATE, "AB.DBF   ", nullptr, -1, 1,
       [](const std::string& d) -> std::string {
         if (!fs::is_regular_file(d + "/AB.DBF") || !fs::is_regular_file(d + "/AB.DBT"))
           return "AB.DBF and AB.DBT not made";
         return fs::exists(d + "/AB.DBF   ") ? "a file with the spaces was made" : "";
       }},
      {"kanji: a database made inside a kanji directory", CREATE, u8s(u8"データ/新規.DBF"),
       [](const std::string& d) { fs::create_directory(d + u8s(u8"/データ")); }, -1, 1,
       [](const std::string& d) -> std::string {
         // The name is typed in Shift-JIS but looked for on disk in UTF-8, so a file made under
         // the unconverted bytes is not found.
         std::string t = d + u8s(u8"/データ/新規.DBF");
         if (file_count(read_file_bytes(t)) != 2) return "the table in the kanji directory is not a new database";
         return fs::is_regular_file(d + u8s(u8"/データ/新規.DBT")) ? "" : "its memo file is missing";
       }},
      {"kanji: a directory that does not exist cannot be made into", CREATE, u8s(u8"無い/A.DBF"), nullptr, 2, 0,
       [](const std::string& d) { return absent(d, u8s(u8"無い")); }},
      {"a directory of that name exists", CREATE, "D.DBF",
       [](const std::string& d) { fs::create_directory(d + "/D.DBF"); }, 11, 0,
       [](const std::string& d) { return fs::is_empty(d + "/D.DBF") ? "" : "something was made in D.DBF"; }},
      {"a dangling symbolic link is an existing name", CREATE, "L.DBF",
       [](const std::string& d) { fs::create_symlink(d + "/GONE.DBF", d + "/L.DBF"); }, 11, 0,
       [](const std::string& d) { return absent(d, "GONE.DBF") + absent(d, "L.DBT"); }},
      {"a symbolic link to another file is an existing name", CREATE, "L.DBF",
       [](const std::string& d) {
         // This link resolves, so a job that opened it for writing would reach OTHER. The listing
         // would not show that; only comparing the text does.
         write_file_bytes(d + "/OTHER", LINK_TARGET_TEXT);
         fs::create_symlink(d + "/OTHER", d + "/L.DBF");
       },
       11, 0,
       [](const std::string& d) { return read_file_bytes(d + "/OTHER") == LINK_TARGET_TEXT ? "" : "OTHER changed"; }},
      {"the memo name is a dangling link: refused before anything is written", CREATE, "M.DBF",
       [](const std::string& d) { fs::create_symlink(d + "/ELSEWHERE.DBT", d + "/M.DBT"); }, 11, 0,
       [](const std::string& d) { return absent(d, "ELSEWHERE.DBT") + absent(d, "M.DBF"); }},
      {"a name without its directory", CREATE, "!NEW.DBF", nullptr, 9, 0, nullptr},
      {"packing: a missing table", REMOVE, "NONE.DBF", nullptr, 1, 0, nullptr},
      {"packing: a directory of that name", REMOVE, "D.DBF",
       [](const std::string& d) { fs::create_directory(d + "/D.DBF"); }, 2, 0, nullptr},
      {"packing: a read-only table cannot be opened", REMOVE, "RO.DBF",
       [](const std::string& d) {
         make_table(d + "/RO.DBF");
         // Everyone may still read the table, so what is refused is opening it for writing.
         fs::permissions(d + "/RO.DBF", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       2, 0, nullptr, true},
      {"packing: a dangling symbolic link", REMOVE, "L.DBF",
       [](const std::string& d) { fs::create_symlink(d + "/GONE.DBF", d + "/L.DBF"); }, 2, 0,
       [](const std::string& d) { return absent(d, "GONE.DBF"); }},
      {"packing: a symbolic link to a file that is no table", REMOVE, "L.DBF",
       [](const std::string& d) {
         write_file_bytes(d + "/OTHER", LINK_TARGET_TEXT);
         fs::create_symlink(d + "/OTHER", d + "/L.DBF");
       },
       2, 0,
       [](const std::string& d) { return read_file_bytes(d + "/OTHER") == LINK_TARGET_TEXT ? "" : "OTHER changed"; }},
      {"packing: a table inside a kanji directory", REMOVE, u8s(u8"データ/表.DBF"),
       [](const std::string& d) {
         fs::create_directory(d + u8s(u8"/データ"));
         // In Shift-JIS the second byte of 表 is 5C, the code of a backslash, so a search for
         // separators byte by byte would split this name.
         make_table(d + u8s(u8"/データ/表.DBF"));
       },
       -1, 1,
       [](const std::string& d) {
         // The count takes in the two leading records, so 5 means three file records are left.
         return file_count(read_file_bytes(d + u8s(u8"/データ/表.DBF"))) == 5 ? "" : "the table was not packed";
       }},
      {"copy: the target is a dangling symbolic link", COPY_TARGET, "L.DBF",
       [](const std::string& d) { fs::create_symlink(d + "/GONE.DBF", d + "/L.DBF"); }, 11, 0,
       [](const std::string& d) { return absent(d, "GONE.DBF") + absent(d, "L.DBT"); }},
      {"copy: the target's memo name is a dangling symbolic link", COPY_TARGET, "N.DBF",
       [](const std::string& d) { fs::create_symlink(d + "/GONE.DBT", d + "/N.DBT"); }, 11, 0,
       [](const std::string& d) { return absent(d, "GONE.DBT") + absent(d, "N.DBF"); }},
      {"copy: the target is the source", COPY_TARGET, "SRC.DBF", nullptr, 11, 0, nullptr},
      {"copy: a target that is its own memo name", COPY_TARGET, "C.DBFT", nullptr, 10, 0, nullptr},
      {"copy: a target that is its own memo name, lower case", COPY_TARGET, "new.dbf.txt", nullptr, 10, 0, nullptr},
      {"packing: a table that is its own memo name", REMOVE, "C.DBFT",
       [](const std::string& d) { fs::copy_file(d + "/SRC.DBF", d + "/C.DBFT"); }, 10, 0, nullptr},
      {"delete-all: a table that is its own memo name", DELETE_ALL, "new.dbf.txt",
       [](const std::string& d) { fs::copy_file(d + "/SRC.DBF", d + "/new.dbf.txt"); }, 10, 0, nullptr},
      {"copy: a current directory the user cannot write has no room for the work file", COPY_TARGET, "out/NEW.DBF",
       [](const std::string& d) {
         fs::create_directory(d + "/out");
         // Set outright because create_directory is subject to the umask. The target's directory
         // must be writable, so that only the current directory stands in the way.
         fs::permissions(d + "/out", fs::perms::all);
         for (const char* f : {"/SRC.DBF", "/SRC.DBT"}) fs::permissions(d + f, fs::perms::all);
         // Takes back the write permission the test gave everyone on this directory; others can
         // still enter and read it, and the owner keeps full rights.
         fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
       },
       7, 0, [](const std::string& d) { return absent(d, "out/NEW.DBF") + absent(d, "out/NEW.DBT"); }, true},
      {"copy: the work file is a symbolic link to another file: refused before the question", COPY_TARGET, "NEW.DBF",
       [](const std::string& d) {
         write_file_bytes(d + "/OTHER", LINK_TARGET_TEXT);
         fs::create_symlink(d + "/OTHER", d + "/PELMO.$WK");
       },
       7, 0,
       [](const std::string& d) -> std::string {
         if (read_file_bytes(d + "/OTHER") != LINK_TARGET_TEXT) return "OTHER changed";
         // The listing would not notice a plain file put in the link's place under the same name,
         // so the kind of entry is checked too.
         return fs::is_symlink(fs::symlink_status(d + "/PELMO.$WK")) ? "" : "the link PELMO.$WK was replaced";
       }},
  };
}

// Each case has its own directory and the checks are EXPECTs, so one that fails does not keep the
// later cases from running.
TEST(NamesChecks, EachAwkwardNameGetsItsMessageAndWritesNothingElsewhere) {
  for (const NameCase& c : cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Lets a job run as another user enter and write here, unless the case's setup narrows it
    // again.
    fs::permissions(dir.path, fs::perms::all);
    // For packing and delete-all SRC.DBF is a bystander, or what setup copies under an awkward
    // name; a create starts without it.
    if (c.job == COPY_TARGET || c.job == REMOVE || c.job == DELETE_ALL) make_table(dir.file("SRC.DBF"));
    if (c.setup) c.setup(dir.path);
    std::string src_before = read_file_bytes(dir.file("SRC.DBF")),
                src_memo_before = read_file_bytes(dir.file("SRC.DBT"));
    // Taken after setup, so that links and directories made there are not held against the job.
    std::vector<std::string> before = listing(dir.path);

    std::string typed = c.name[0] == '!' ? c.name.substr(1) : dir.path + "/" + c.name;
    KeyList keys = line_keys(typed) + byte_keys("yk");
    // The last branch takes whatever is not named above it: a new Job value without its own branch
    // would run the copy.
    int (*job)() = c.job == CREATE       ? maint_create
                   : c.job == REMOVE     ? maint_remove_marked
                   : c.job == DELETE_ALL ? maint_delete_all
                                         : maint_copy_compact;
    if (c.job == COPY_TARGET) keys = line_keys(dir.file("SRC.DBF")) + keys;
    // As Pelmaint does: names typed in the fields are Shift-JIS.
    host_paths_are_sjis(true);
    JobOutcome o = run_job_isolated(job, keys, dir.path, c.unprivileged);
    // Switched back before the checks and the next case's setup, which name their files in UTF-8.
    host_paths_are_sjis(false);

    EXPECT_EQ(o.signal, 0) << describe(o);
    EXPECT_TRUE(o.returned) << describe(o);
    EXPECT_EQ(o.code, c.code) << describe(o);
    EXPECT_EQ(o.result, c.result) << describe(o);
    if (c.after) {
      EXPECT_EQ(c.after(dir.path), "");
    }
    // This also catches a work file or half of a database left behind by a refused job.
    if (c.result == 0) {
      EXPECT_EQ(listing(dir.path), before) << "a refused name left the directory as it was";
    }
    // Holds for successful jobs too, as none of these cases names SRC.DBF as the table to change;
    // where it is the copy's target, this shows it was not overwritten.
    if (c.job != CREATE) {
      EXPECT_TRUE(read_file_bytes(dir.file("SRC.DBF")) == src_before) << "the source table changed";
      EXPECT_TRUE(read_file_bytes(dir.file("SRC.DBT")) == src_memo_before) << "the source memo changed";
    }
  }
}

}  // namespace

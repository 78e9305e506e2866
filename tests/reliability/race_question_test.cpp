// A symbolic link put at a name while Pelmaint asks "確認して下さい (Y/N)":
// the table or memo name of a new database, the copy's target table or memo
// name, or the table or memo file that delete-all is to make anew.  Answering
// Yes never writes through the link: the file it points to stays byte for
// byte as it was, and the link stays where it was put.  The same as root in
// a sticky directory that everybody may write, with the link put there by
// another user.
//
// Pelmaint runs on a pseudo terminal, so the link goes in exactly while the
// question is on the screen, after every check the job makes before it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rel_pty.h"
#include "rel_support.h"
#include "tools/sample_db.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t OTHER_ID = 65534;

struct RaceCase {
  const char* what;
  PtyJob job;
  const char* linked;  // the name in the work directory that becomes a link
};

const RaceCase RACE_CASES[] = {
    {"create: the new table's name", PTY_CREATE, "NEW.DBF"},
    {"create: the new memo file's name", PTY_CREATE, "NEW.DBT"},
    {"copy: the target table's name", PTY_COPY, "NEW.DBF"},
    {"copy: the target memo file's name", PTY_COPY, "NEW.DBT"},
    {"delete-all: the table swapped for a link", PTY_DELETE_ALL, "SRC.DBF"},
    {"delete-all: the memo file swapped for a link", PTY_DELETE_ALL, "SRC.DBT"},
};

std::string victim_bytes() {
  std::string s;
  for (int i = 0; i < 3000; ++i) s += static_cast<char>('A' + (i * 7) % 26);
  return s + "\nsomebody else's file, not a table\n";
}

// Remove name (when there) and put a link to target in its place, as the
// user id given (0: this process).  Returns true when it was done.
bool put_link(const std::string& target, const std::string& name, uid_t as) {
  pid_t pid = fork();
  if (pid == 0) {
    if (as != 0 && (setgid(as) != 0 || setuid(as) != 0)) _exit(2);
    if (unlink(name.c_str()) != 0 && errno != ENOENT) _exit(3);
    _exit(symlink(target.c_str(), name.c_str()) == 0 ? 0 : 4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One race: the link goes in while the question is shown (made by `as`),
// then Yes and a key for whatever the job shows next.
void run_race(const RaceCase& c, const std::string& work, const std::string& victim, uid_t as) {
  SCOPED_TRACE(c.what);
  const std::string before = read_file_bytes(victim);
  const std::string linked = work + "/" + c.linked;
  PtyRun run;
  const std::string named = work + (c.job == PTY_CREATE ? "/NEW.DBF" : "/SRC.DBF");
  bool asked = pty_reach_question(&run, c.job, work, named, work + "/NEW.DBF");
  if (asked) {
    ASSERT_TRUE(put_link(victim, linked, as)) << "the link could not be put in";
    pty_type(&run, "y");
    EXPECT_TRUE(pty_wait_text(&run, u8s(u8"どれかキーを押して下さい"), 10)) << "no message or key prompt after Yes";
    pty_type(&run, "k");
  }
  EXPECT_EQ(pty_finish(&run, 10), 0) << "Pelmaint ends normally";
  EXPECT_TRUE(read_file_bytes(victim) == before) << "the file the link points to was written";
  std::error_code ec;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(linked, ec)))
      << c.linked << " is no longer the link that was put there";
  EXPECT_EQ(fs::read_symlink(linked, ec), fs::path(victim));
}

// The databases a case starts from: the source of a copy or delete-all,
// owned by owner.
void prepare(const RaceCase& c, const std::string& work, uid_t owner) {
  if (c.job == PTY_CREATE) return;
  const std::string src = work + "/SRC.DBF";
  ASSERT_EQ(sample_build(src.c_str(), sample_generate(8, 3, SAMPLE_MEMO_MIXED, 4)), 0);
  for (const char* name : {"/SRC.DBF", "/SRC.DBT"}) {
    ASSERT_EQ(chown((work + name).c_str(), owner, owner), 0);
    ASSERT_EQ(chmod((work + name).c_str(), 0644), 0);
  }
}

TEST(RaceAtQuestion, ALinkPutAtANameWhileTheQuestionIsShownIsNeverWrittenThrough) {
  for (const RaceCase& c : RACE_CASES) {
    TempDir dir;
    const std::string work = dir.file("work"), victim = dir.file("VICTIM");
    fs::create_directory(work);
    write_file_bytes(victim, victim_bytes());
    prepare(c, work, geteuid());
    run_race(c, work, victim, 0);
  }
}

TEST(RaceAtQuestion, AsRootInAStickyDirectoryWithTheLinkOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the link is put in by another user";
  for (const RaceCase& c : RACE_CASES) {
    TempDir dir;
    const std::string work = dir.file("shared"), victim = dir.file("VICTIM");
    fs::create_directory(work);
    // Everybody may write, only the owner of an entry may remove it (as /tmp).
    ASSERT_EQ(chmod(work.c_str(), 01777), 0);
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    write_file_bytes(victim, victim_bytes());
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    // The other user's database, which root is asked to work on.
    prepare(c, work, OTHER_ID);
    run_race(c, work, victim, OTHER_ID);
  }
}

}  // namespace

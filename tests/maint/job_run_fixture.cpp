/*
 * Runs a maintenance job against scripted keys, a captured console and a screen that the tests can
 * read back. JobRun closes the shared table and memo handles and resets the faults before and
 * after each test, so these do not carry over. message_at_wait forks instead, because a job
 * waiting at a message box does not return: when the keys run out, the child's SIGABRT handler
 * sends the box text through a pipe and exits, and the parent reads it to the end.
 */
#include "job_run_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "console/keys.h"
#include "support/key_script.h"
#include "console/screen.h"
#include "db/layout.h"
#include "db/memo.h"
#include "host/console_out.h"
#include "host/fault.h"
#include "maint/msg_box.h"
#include "maint/handles.h"
#include "support/screen_text.h"
#include "tools/sample_db.h"

Keys typed_line(const std::string& text) {
  Keys k = keys_text(text.c_str());
  k.push_back(key_byte(KEY_CR));
  return k;
}

Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Keys press(unsigned char byte) { return Keys{key_byte(byte)}; }

namespace {

void close_handles() {
  db_close(&main_table);
  db_close(&copy_table);
  dbt_close(&main_memo);
  dbt_close(&copy_memo);
}

int g_report_fd = -1;

// Reached when the key script runs out: report the message box and stop.
void report_box(int) {
  std::string corner = screen_sjis(MSG_COL, MSG_ROW, 1);
  // Without the box corner at its place the job waits elsewhere, and the empty text says so.
  std::string text = corner == "\x86\xB1" ? screen_sjis(MSG_COL + 2, MSG_ROW + 1, 34) : "";
  ssize_t w = write(g_report_fd, text.data(), text.size());
  (void)w;
  _exit(0);
}

}  // namespace

void JobRun::SetUp() {
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  old_cwd_ = cwd;
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  fault_reset();
  fault_free_bytes(-1);
  host_console_capture(&console);
  close_handles();
  scr_clear();
}

void JobRun::TearDown() {
  close_handles();
  host_console_capture(nullptr);
  fault_reset();
  fault_free_bytes(-1);
  kbd_use_script({});
  ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
}

std::string shown_at(int col, int row, const char* text) {
  return screen_sjis(col, row, static_cast<int>(std::strlen(text)));
}

bool shows(int col, int row, int colour, const char* text) {
  return shown_at(col, row, text) == text && screen_attr(col, row) == scr_colour_attr(colour);
}

std::string message_at_wait(const Keys& keys, int (*job)()) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    g_report_fd = fds[1];
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDERR_FILENO);
    signal(SIGABRT, report_box);
    kbd_use_script(keys);
    job();
    _exit(2);
  }
  // The parent's copy of the write end must go, or read would never see the end of the pipe.
  close(fds[1]);
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

std::string memo_path_of(const std::string& dbf) { return name_memo_of(dbf.c_str()); }

std::string help_only_memo() {
  std::string help = LAYOUT_HELP_TEXT;
  // Block 0 is the header and the text starts in block 1; a text of two and a half blocks fills 1
  // to 3, so the next free one is 1 + 2 + 1 = 4.
  uint32_t next = 1 + static_cast<uint32_t>(help.size() / DBT_BLOCK) + 1;
  std::string memo(DBT_BLOCK, '\0');
  for (int i = 0; i < 4; ++i) memo[i] = static_cast<char>(next >> (8 * i) & 0xFF);
  return memo + help + "\x1A\x1A";
}

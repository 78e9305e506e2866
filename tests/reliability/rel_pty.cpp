#include "rel_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "rel_support.h"

namespace {

const std::string PELMAINT = std::string(PELMO_BIN_DIR) + "/Pelmaint";

void note_status(PtyRun* run, int status) {
  run->status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Read what is there within timeout seconds; false once the terminal is gone.
bool read_some(PtyRun* run, double timeout) {
  if (run->master < 0) return false;
  pollfd p{run->master, POLLIN, 0};
  int ready = poll(&p, 1, static_cast<int>(timeout * 1000));
  if (ready <= 0) return true;
  char buf[4096];
  ssize_t n = read(run->master, buf, sizeof buf);
  if (n > 0) {
    run->seen.append(buf, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  return false;  // EIO: every slave descriptor is closed
}

bool ended(PtyRun* run) {
  if (run->status >= 0) return true;
  int status = 0;
  if (waitpid(run->pid, &status, WNOHANG) == run->pid) {
    note_status(run, status);
    return true;
  }
  return false;
}

}  // namespace

double pty_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void pty_sleep(double s) {
  if (s <= 0) return;
  timespec ts;
  ts.tv_sec = static_cast<time_t>(s);
  ts.tv_nsec = static_cast<long>((s - static_cast<double>(ts.tv_sec)) * 1e9);
  while (nanosleep(&ts, &ts) != 0) {
  }
}

bool pty_start(PtyRun* run, const std::string& dir, const std::string& program) {
  const std::string path = program.empty() ? PELMAINT : program;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  const char* slave_name = ptsname(master);
  if (!slave_name) return false;
  std::string slave_path = slave_name;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    setsid();
    int slave = open(slave_path.c_str(), O_RDWR);
    if (slave < 0) _exit(120);
    ioctl(slave, TIOCSCTTY, 0);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &ws);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    if (chdir(dir.c_str()) != 0) _exit(121);
    // Why reset: the test binary may have signals ignored or blocked that
    // Pelmaint is to see as a program started from a shell does.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGPIPE}) signal(sig, SIG_DFL);
    setenv("TERM", "xterm", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("NO_COLOR");
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  run->pid = pid;
  run->master = master;
  run->seen.clear();
  run->mark = 0;
  run->status = -1;
  return true;
}

bool pty_wait_text(PtyRun* run, const std::string& utf8, double seconds) {
  double until = pty_now() + seconds;
  for (;;) {
    size_t at = run->seen.find(utf8, run->mark);
    if (at != std::string::npos) {
      run->mark = at + utf8.size();
      return true;
    }
    double left = until - pty_now();
    if (left <= 0) return false;
    if (!read_some(run, left < 0.05 ? left : 0.05) && ended(run))
      return run->seen.find(utf8, run->mark) != std::string::npos;
  }
}

void pty_type(PtyRun* run, const std::string& bytes) {
  size_t done = 0;
  while (run->master >= 0 && done < bytes.size()) {
    ssize_t w = write(run->master, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

void pty_drain(PtyRun* run, double seconds) {
  double until = pty_now() + seconds;
  while (pty_now() < until && read_some(run, 0.02)) {
  }
}

bool pty_wait_stop(PtyRun* run, double seconds) {
  const double until = pty_now() + seconds;
  while (pty_now() < until) {
    int status = 0;
    const pid_t got = waitpid(run->pid, &status, WNOHANG | WUNTRACED);
    if (got == run->pid && WIFSTOPPED(status)) return true;
    if (got == run->pid) {
      note_status(run, status);
      return false;
    }
    if (!read_some(run, 0.01)) pty_sleep(0.005);
  }
  return false;
}

int pty_finish(PtyRun* run, double seconds) {
  double until = pty_now() + seconds;
  while (!ended(run)) {
    if (pty_now() > until) {
      kill(run->pid, SIGKILL);
      int status = 0;
      waitpid(run->pid, &status, 0);
      note_status(run, status);
      break;
    }
    if (!read_some(run, 0.02)) pty_sleep(0.005);
  }
  if (run->master >= 0) {
    close(run->master);
    run->master = -1;
  }
  return run->status;
}

bool pty_reach_question(PtyRun* run, PtyJob job, const std::string& dir, const std::string& name,
                        const std::string& target, const std::string& program) {
  if (!pty_start(run, dir, program)) {
    ADD_FAILURE() << "Pelmaint did not start";
    return false;
  }
  auto wait_for = [&](const char8_t* text) {
    if (pty_wait_text(run, u8s(text), 10)) return true;
    ADD_FAILURE() << "did not appear: " << u8s(text);
    return false;
  };
  // The text each job's name field stands under.
  static const char8_t* const prompts[] = {u8"", u8"新規作成データーベースの名称", u8"データーベースの名称を.DBF迄",
                                           u8"全削除するデーターベースの名称", u8"コピー元のデーターベース"};
  if (!wait_for(u8"ファイルメンテナンス")) return false;
  std::string keys;
  for (int i = PTY_CREATE; i < job; ++i) keys += "\x1b[B";  // cursor down
  pty_type(run, keys + "\r");
  if (!wait_for(prompts[job])) return false;
  pty_type(run, name + "\r");
  if (job == PTY_COPY) {
    if (!wait_for(u8"コピー先の新規データーベース")) return false;
    pty_type(run, target + "\r");
  }
  return wait_for(u8"確認して下さい");
}

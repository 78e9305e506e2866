#include "support/child_process.h"

#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Read what the terminal has, waiting up to ms; false when nothing came.
bool read_some(int master, int ms, std::string* shown) {
  struct pollfd p = {master, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  char buf[4096];
  ssize_t n = read(master, buf, sizeof buf);
  if (n <= 0) return false;
  if (shown) shown->append(buf, static_cast<size_t>(n));
  return true;
}

}  // namespace

Child child_start(bool with_terminal, void (*body)(int in, int out)) {
  int up[2], down[2];
  if (pipe(up) != 0) return {};
  if (pipe(down) != 0) {
    close(up[0]);
    close(up[1]);
    return {};
  }
  Child c;
  if (with_terminal) {
    struct winsize ws = {25, 80, 0, 0};
    c.pid = forkpty(&c.master, nullptr, nullptr, &ws);
  } else {
    c.pid = fork();
  }
  if (c.pid == 0) {
    close(up[0]);
    close(down[1]);
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);  // SIGQUIT and SIGABRT leave no core file
    body(down[0], up[1]);
    _exit(0);
  }
  close(up[1]);
  close(down[0]);
  c.from = up[0];
  c.to = down[1];
  return c;
}

int child_finish(Child* c, std::string* shown) {
  int status = 0;
  for (;;) {
    if (c->master >= 0 && read_some(c->master, 20, shown)) continue;
    pid_t w = waitpid(c->pid, &status, c->master >= 0 ? WNOHANG : 0);
    if (w == c->pid) break;
    if (w < 0 && errno != EINTR) break;
  }
  if (c->master >= 0) {
    while (read_some(c->master, 0, shown)) {
    }
  }
  close(c->from);
  close(c->to);
  return status;
}

bool child_read_terminal(Child* c, const std::string& until, std::string* shown) {
  std::string got;
  for (int i = 0; i < 500; ++i) {
    if (got.find(until) != std::string::npos) break;
    read_some(c->master, 20, &got);
  }
  shown->append(got);
  return got.find(until) != std::string::npos;
}

bool child_is_waiting(pid_t pid) {
  int status;
  return waitpid(pid, &status, WNOHANG) == 0;
}

void child_put(int fd, char c) {
  while (write(fd, &c, 1) < 0 && errno == EINTR) {
  }
}

int child_get(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  int n;
  while ((n = poll(&p, 1, 10000)) < 0 && errno == EINTR) {
  }
  if (n <= 0) return -1;
  unsigned char c;
  ssize_t r;
  while ((r = read(fd, &c, 1)) < 0 && errno == EINTR) {
  }
  return r == 1 ? c : -1;
}

std::string child_describe_status(int status) {
  if (WIFSIGNALED(status)) return std::string("ended by signal ") + strsignal(WTERMSIG(status));
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  return "status " + std::to_string(status);
}

#include "host/editor.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "host/file.h"
#include "host/file_replace.h"
#include "host/fresh_name.h"
#include "host/retry.h"

int host_temp_text(const char* prefix, const char* suffix, const std::string& bytes, std::string* name) {
  std::string made;
  const int fd = host_file_create_fresh(host_temp_dir() + "/" + prefix, suffix, 0600, &made);
  if (fd < 0) return -1;
  bool ok = host_file_write(fd, bytes.data(), static_cast<long>(bytes.size())) == static_cast<long>(bytes.size());
  if (host_file_close(fd) != 0) ok = false;
  if (!ok) {
    host_file_remove(made.c_str());
    return -1;
  }
  *name = made;
  return 0;
}

std::string host_editor_command() {
  for (const char* var : {"VISUAL", "EDITOR"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "vi";
}

int host_run_editor(const char* file) {
  const std::string command = host_editor_command() + " \"$1\"";
  struct sigaction ignore {
  }, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  pid_t pid = ::fork();
  if (pid == 0) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    // The editor's own dispositions start from the defaults a shell gives.
    if (old_int.sa_handler != SIG_IGN) signal(SIGINT, SIG_DFL);
    if (old_quit.sa_handler != SIG_IGN) signal(SIGQUIT, SIG_DFL);
    execl("/bin/sh", "sh", "-c", command.c_str(), "sh", file, static_cast<char*>(nullptr));
    _exit(127);
  }
  int result = -1;
  if (pid > 0) {
    int status = 0;
    pid_t got = host_retry([&] { return ::waitpid(pid, &status, 0); });
    if (got == pid) result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

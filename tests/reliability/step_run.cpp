#include "step_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

Started step_start(const std::vector<std::string>& args, const std::string& dir, const std::string& stop_at,
              const std::string& steps_log) {
  static int serial = 0;
  Started r;
  r.out = dir + "/.out" + std::to_string(++serial);
  r.err = dir + "/.err" + std::to_string(serial);
  // Why: the child would write out again what this process holds unwritten.
  std::fflush(nullptr);
  r.pid = fork();
  if (r.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    FILE* o = freopen(r.out.c_str(), "w", stdout);
    FILE* e = freopen(r.err.c_str(), "w", stderr);
    if (!o || !e) _exit(125);
    if (!stop_at.empty()) setenv("PELMO_TEST_STOP_AT", stop_at.c_str(), 1);
    if (!steps_log.empty()) setenv("PELMO_TEST_STEPS", steps_log.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return r;
}

bool step_stopped(Started* r) {
  int st = 0;
  if (waitpid(r->pid, &st, WUNTRACED) != r->pid) return false;
  if (WIFSTOPPED(st)) return true;
  r->status = WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
  return false;
}

int step_finish(Started* r) {
  if (r->status >= 0) return r->status;
  int st = 0;
  for (;;) {
    if (waitpid(r->pid, &st, WUNTRACED) != r->pid) return -1;
    if (WIFSTOPPED(st)) {
      kill(r->pid, SIGCONT);
      continue;
    }
    break;
  }
  r->status = WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
  return r->status;
}

void step_go_on(Started* r) { kill(r->pid, SIGCONT); }

void step_kill(Started* r) {
  kill(r->pid, SIGKILL);
  step_finish(r);
}

int step_run(const std::vector<std::string>& args, const std::string& dir, std::string* err) {
  Started r = step_start(args, dir, "");
  const int status = step_finish(&r);
  if (err) *err = read_file_bytes(r.err);
  fs::remove(r.out);
  fs::remove(r.err);
  return status;
}


/*
 * Runs test programs as child processes and boils each end down to one number. step_start forks
 * and execs; the other step functions steer the child with signals and waitpid, sharing its
 * Started record. A child can be reaped only once, so step_stopped stores the status of an end it
 * sees for step_finish to return. Timed runs measure from a stop to the end and feed KillSpan,
 * which sets the range of later kill moments.
 */
#include "step_run.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "rel_support.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

Started step_start(const std::vector<std::string>& args, const std::string& dir, const std::string& stop_at,
                   const std::string& steps_log, bool keep_output) {
  static int serial = 0;
  Started r;
  // With output kept, dir has to be absolute: these paths carry it and are opened after the
  // child's chdir into it.
  if (keep_output) {
    r.out = dir + "/.out" + std::to_string(++serial);
    r.err = dir + "/.err" + std::to_string(serial);
  }
  // Why: the child would write out again what this process holds unwritten.
  std::fflush(nullptr);
  r.pid = fork();
  if (r.pid == 0) {
    // _exit leaves without running the test binary's exit handlers in the copy. 126, 125 and 127
    // tell a failed chdir, redirection and exec apart.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // Why reset: the test binary may have signals ignored or blocked (a
    // command a shell starts in the background has SIGINT ignored) that the
    // program is to see as a program started from a shell at the terminal.
    sigset_t none;
    // A blocked mask and ignored signals both outlive execv, so they are cleared before it.
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGPIPE}) signal(sig, SIG_DFL);
    FILE* o = freopen(keep_output ? r.out.c_str() : "/dev/null", "w", stdout);
    FILE* e = freopen(keep_output ? r.err.c_str() : "/dev/null", "w", stderr);
    if (!o || !e) _exit(125);
    if (!stop_at.empty()) setenv("PELMO_TEST_STOP_AT", stop_at.c_str(), 1);
    if (!steps_log.empty()) setenv("PELMO_TEST_STEPS", steps_log.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The path is taken as given, without a PATH search; execv returns only when it fails.
    execv(argv[0], argv.data());
    _exit(127);
  }
  return r;
}

// WUNTRACED makes waitpid report a stop as well as an end. A child ended by SIGKILL (9) gets
// status 128 + 9 = 137.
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

// SIGKILL ends even a stopped process, so no SIGCONT comes first; step_finish reaps the child and
// sets its status.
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

void expect_refused_as_in_use(const std::string& program, const std::vector<std::string>& args,
                              const std::string& dir) {
  std::vector<std::string> now = {program};
  now.insert(now.end(), args.begin(), args.end());
  std::string err;
  EXPECT_EQ(step_run(now, dir, &err), 3) << "not refused as in use: " << err;
  EXPECT_NE(err.find("in use by another process"), std::string::npos) << err;
}

double kill_span(const KillSpan& span) {
  if (span.runs.empty()) return 0;
  std::vector<double> runs = span.runs;
  // nth_element reorders, hence the copy. An even count takes the upper middle: of 1, 2, 3 and 4
  // seconds, index 2 gives 3.
  std::nth_element(runs.begin(), runs.begin() + static_cast<long>(runs.size() / 2), runs.end());
  return runs[runs.size() / 2];
}

int program_timed_from(const std::vector<std::string>& args, const std::string& dir, const char* from, KillSpan* span) {
  Started r = step_start(args, dir, from, "", false);
  if (!step_stopped(&r)) return -1;
  // The child is still stopped here, so its start-up stays outside the measured time.
  const double t0 = now_seconds();
  step_go_on(&r);
  const int status = step_finish(&r);
  span->runs.push_back(now_seconds() - t0);
  return status;
}

KillRound program_killed_from(const std::vector<std::string>& args, const std::string& dir, const char* from,
                              double after, KillSpan* span, int sig) {
  KillRound round;
  Started r = step_start(args, dir, from, "", false);
  if (!step_stopped(&r)) {
    round.status = r.status;
    return round;
  }
  const double t0 = now_seconds(), until = t0 + after;
  step_go_on(&r);
  // Why in steps of a millisecond: a run that ends before its moment is
  // measured to its end.
  for (;;) {
    int st = 0;
    if (waitpid(r.pid, &st, WNOHANG) == r.pid) {
      span->runs.push_back(now_seconds() - t0);
      round.status = WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
      return round;
    }
    const double left = until - now_seconds();
    if (left <= 0) break;
    sleep_seconds(left < 0.001 ? left : 0.001);
  }
  // A child that ended since the last poll is not reaped yet, so its pid cannot belong to another
  // process. The signal then changes nothing, and its own exit status leaves killed false.
  kill(r.pid, sig);
  round.status = step_finish(&r);
  round.killed = round.status == 128 + sig;
  return round;
}

KillRound program_killed_at_random(std::mt19937* rng, const std::vector<std::string>& args, const std::string& dir,
                                   const char* from, KillSpan* span, int round, std::string* trace, int sig) {
  std::uniform_real_distribution<double> moment(0.0, 1.0);
  const double whole = kill_span(*span);
  // With no runs measured, whole is 0 and the kill follows the go-on at once. With a span of 2 s,
  // a draw of 0.25 gives 0.5 s.
  const double after = moment(*rng) * whole;
  *trace = "round " + std::to_string(round) + ", killed after " + std::to_string(after) + " s of " +
           std::to_string(whole) + " s";
  const KillRound k = program_killed_from(args, dir, from, after, span, sig);
  if (!k.killed) {
    EXPECT_EQ(k.status, 0) << *trace << ": a run that ended before its kill";
  }
  return k;
}

std::set<std::string> names_in(const std::string& dir, HiddenNames hidden) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    const bool own = n == ".steps" || n.rfind(".out", 0) == 0 || n.rfind(".err", 0) == 0;
    if (!own && !(hidden == HIDDEN_LEFT_OUT && n[0] == '.')) out.insert(n);
  }
  return out;
}

std::string listed(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += " " + n;
  return out.empty() ? " (nothing)" : out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // Text "x", line feed, "y" gives just "x".
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

std::vector<std::string> steps_numbered(const std::vector<std::string>& steps) {
  std::map<std::string, int> times;
  std::vector<std::string> out;
  for (const std::string& step : steps) {
    // The steps A, B, A come out as A, B, A#2.
    const int nth = ++times[step];
    out.push_back(nth == 1 ? step : step + "#" + std::to_string(nth));
  }
  return out;
}

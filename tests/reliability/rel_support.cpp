#include "rel_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <ctime>

#include "console/keys.h"
#include "support/key_script.h"
#include "console/screen.h"
#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/console_out.h"
#include "maint/handles.h"
#include "maint/msg_box.h"
#include "support/screen_text.h"

KeyList line_keys(const std::string& utf8_text) {
  KeyList k = keys_text(utf8_text.c_str());
  k.push_back(key_byte(KEY_CR));
  return k;
}

KeyList byte_keys(const std::string& bytes) {
  KeyList k;
  for (char c : bytes) k.push_back(key_byte(static_cast<unsigned char>(c)));
  return k;
}

KeyList operator+(KeyList a, const KeyList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string describe(const JobOutcome& o) {
  std::ostringstream s;
  if (o.signal)
    s << "killed by signal " << o.signal;
  else if (o.returned)
    s << "returned " << o.result;
  else
    s << "exit status " << o.exit_status;
  s << ", boxes " << o.boxes << ", last code " << o.code;
  if (!o.out.empty()) s << ", stdout \"" << o.out << "\"";
  return s.str();
}

namespace {

void close_shared_handles() {
  db_close(&main_table);
  db_close(&copy_table);
  dbt_close(&main_memo);
  dbt_close(&copy_memo);
}

std::string scratch_file() {
  char name[] = "/tmp/pelmo-rel-XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  return name;
}

// The child's report goes through a pipe: first whether its armed fault
// fired ('1' or '0'), then, when the job returned, what it returned and
// showed.  The first byte is written by an exit handler when the job ends
// the process through exit().  Why a descriptor kept here: an exit handler
// takes no argument.
int g_report_fd = -1;

char fired_byte() { return fault_fired() ? '1' : '0'; }

void report_fired_at_exit() {
  const char c = fired_byte();
  if (g_report_fd >= 0 && write(g_report_fd, &c, 1) != 1) _exit(6);
}

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Everything the pipe holds until the child has closed it.
std::string read_all(int fd) {
  std::string s;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return s;
    s.append(buf, static_cast<size_t>(n));
  }
}

void put_int(std::string* s, int v) { s->append(reinterpret_cast<const char*>(&v), sizeof v); }

int get_int(const std::string& s, size_t* at) {
  int v = 0;
  if (*at + sizeof v <= s.size()) std::memcpy(&v, s.data() + *at, sizeof v);
  *at += sizeof v;
  return v;
}

}  // namespace

JobOutcome run_job_isolated(int (*job)(), const KeyList& keys, const std::string& dir, bool unprivileged) {
  std::string out_path = scratch_file();
  int report_pipe[2];
  if (pipe(report_pipe) != 0) {
    unlink(out_path.c_str());
    return JobOutcome{};
  }
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(report_pipe[0]);
    g_report_fd = report_pipe[1];
    std::atexit(report_fired_at_exit);
    int out_fd = open(out_path.c_str(), O_WRONLY | O_TRUNC);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(out_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(4);
    if (chdir(dir.c_str()) != 0) _exit(3);
    host_console_capture(nullptr);
    scr_clear();
    kbd_use_script(keys);
    int boxes_before = msg_boxes_shown();
    int result = job();
    host_console_flush();
    std::string report(1, fired_byte());
    put_int(&report, result);
    put_int(&report, msg_boxes_shown() - boxes_before);
    put_int(&report, msg_boxes_shown() == boxes_before ? -1 : msg_last_code());
    for (int row = 0; row < SCR_ROWS; ++row) {
      std::string text = screen_row_sjis(row);
      put_int(&report, static_cast<int>(text.size()));
      report += text;
    }
    if (!write_all(report_pipe[1], report)) _exit(5);
    _exit(0);
  }
  close(report_pipe[1]);
  // Why read before the wait: a report larger than the pipe holds would
  // keep the child from ending.
  std::string report = pid > 0 ? read_all(report_pipe[0]) : std::string();
  close(report_pipe[0]);
  JobOutcome o;
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  o.out = read_file_bytes(out_path);
  unlink(out_path.c_str());
  // Why a death counts as fired: the child could not say, and a sweep must
  // go on past a crash.
  o.fault_fired = report.empty() || report[0] != '0';
  if (!report.empty()) report.erase(0, 1);
  if (WIFSIGNALED(status)) {
    o.signal = WTERMSIG(status);
    return o;
  }
  o.exit_status = WEXITSTATUS(status);
  if (o.exit_status == 0 && !report.empty()) {
    o.returned = true;
    size_t at = 0;
    o.result = get_int(report, &at);
    o.boxes = get_int(report, &at);
    o.code = get_int(report, &at);
    for (std::string& row : o.rows) {
      int n = get_int(report, &at);
      if (n > 0 && at + static_cast<size_t>(n) <= report.size()) row = report.substr(at, static_cast<size_t>(n));
      at += static_cast<size_t>(n > 0 ? n : 0);
    }
  }
  return o;
}

int run_job_here(int (*job)(), const KeyList& keys, const std::string& dir) {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return -1;
  if (chdir(dir.c_str()) != 0) return -1;
  std::string console;
  host_console_capture(&console);
  scr_clear();
  kbd_use_script(keys);
  int result = job();
  close_shared_handles();
  kbd_use_script({});
  host_console_capture(nullptr);
  if (chdir(cwd) != 0) return -1;
  return result;
}

std::string describe(const FaultPoint& f) {
  std::ostringstream s;
  s << fault_op_name(f.op) << " #" << f.nth << (f.kind == FAULT_SHORT ? " short" : " error");
  return s.str();
}

namespace {

// Far more calls of one kind than any run of these tests makes.
constexpr int FAULT_SWEEP_LIMIT = 100000;

}  // namespace

bool sweep_faults(const std::vector<FaultOp>& ops, const std::function<bool(const FaultPoint&)>& run) {
  for (FaultOp op : ops) {
    const bool can_be_short = op == FAULT_READ || op == FAULT_WRITE;
    for (int nth = 1; nth <= FAULT_SWEEP_LIMIT; ++nth) {
      // Why the short run follows only an error that fired: whether a run
      // reaches its nth call of op does not depend on what that call does.
      if (!run(FaultPoint{op, nth, FAULT_ERROR})) break;
      if (can_be_short) run(FaultPoint{op, nth, FAULT_SHORT});
      if (nth == FAULT_SWEEP_LIMIT) return false;
    }
  }
  return true;
}

bool sweep_every_fault(const std::function<bool(const FaultPoint&)>& run) {
  std::vector<FaultOp> ops;
  for (int op = 0; op < FAULT_OP_COUNT; ++op) ops.push_back(static_cast<FaultOp>(op));
  return sweep_faults(ops, run);
}

namespace {

int g_faults = 0;
int g_held = 0;

// Prints the tally once the whole binary has run.
struct TallyPrinter : ::testing::EmptyTestEventListener {
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    if (g_faults > 0) std::printf("[ faults ] %d single faults injected, %d held\n", g_faults, g_held);
  }
};

const bool g_printer_installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TallyPrinter);
  return true;
}();

}  // namespace

void tally_fault(bool held) {
  (void)g_printer_installed;
  ++g_faults;
  if (held) ++g_held;
}
int tallied_faults() { return g_faults; }
int tallied_held() { return g_held; }

int first_missing(const std::vector<std::string>& wanted, const std::vector<std::string>& have) {
  std::vector<std::string> bodies;
  bodies.reserve(have.size());
  for (const std::string& h : have) bodies.push_back(h.substr(1));
  std::sort(bodies.begin(), bodies.end());
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (!std::binary_search(bodies.begin(), bodies.end(), wanted[i].substr(1))) return static_cast<int>(i);
  }
  return -1;
}

double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void sleep_seconds(double s) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(s);
  ts.tv_nsec = static_cast<long>((s - static_cast<double>(ts.tv_sec)) * 1e9);
  while (nanosleep(&ts, &ts) != 0) {
  }
}

pid_t program_start(const std::vector<std::string>& args, const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int program_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

int program_timed(const std::vector<std::string>& args, const std::string& dir, double* seconds) {
  double t0 = now_seconds();
  int status = program_status(program_start(args, dir));
  *seconds = now_seconds() - t0;
  return status;
}

std::string reader_view(const std::string& table, const std::string& memo, bool blocks) {
  const size_t pointer = 1 + static_cast<size_t>(LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset);
  std::string view = table.substr(4, 4);
  for (std::string r : file_records(table)) {
    const int32_t block = dbt_field_block(r.c_str() + pointer);
    if (!blocks) r.replace(pointer, 10, 10, ' ');
    view += r;
    const size_t at = static_cast<size_t>(block) * DBT_BLOCK;
    const size_t end = block > 0 && at < memo.size() ? memo.find('\x1A', at) : std::string::npos;
    view += "|" +
            (block == 0                 ? std::string("<none>")
             : end == std::string::npos ? std::string("<no text>")
                                        : memo.substr(at, end - at)) +
            "|";
  }
  return view;
}

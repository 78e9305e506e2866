#include "host/fault.h"

#include <cerrno>

namespace {

struct Armed {
  int at = 0;  // call number (counted from the reset) that fails; 0 = none
  FaultKind kind = FAULT_ERROR;
  bool every_after = false;
};

struct FaultState {
  Armed armed[FAULT_OP_COUNT];
  int calls[FAULT_OP_COUNT] = {};
  bool fired = false;
  bool logging = false;
  std::vector<FaultWrite> log;
  int64_t free_bytes = -1;
  double clock_next = 0;
  double clock_step = -1;  // negative: the real clock
  bool no_unnamed_files = false;
  FaultStepHook step_hook = nullptr;
};

FaultState& state() {
  static FaultState s;
  return s;
}

}  // namespace

void fault_arm(FaultOp op, int nth, FaultKind kind, bool every_after) {
  FaultState& s = state();
  s.armed[op].at = s.calls[op] + (nth < 1 ? 1 : nth);
  s.armed[op].kind = kind;
  s.armed[op].every_after = every_after;
}

void fault_reset() { state() = FaultState{}; }

const char* fault_op_name(FaultOp op) {
  switch (op) {
    case FAULT_OPEN: return "open";
    case FAULT_READ: return "read";
    case FAULT_WRITE: return "write";
    case FAULT_SEEK: return "seek";
    case FAULT_CUT: return "cut";
    case FAULT_CLOSE: return "close";
    case FAULT_SYNC: return "sync";
    case FAULT_RENAME: return "rename";
    case FAULT_MODE: return "mode";
    case FAULT_LOCK: return "lock";
    case FAULT_OP_COUNT: break;
  }
  return "?";
}

int fault_calls(FaultOp op) { return state().calls[op]; }

bool fault_fired() { return state().fired; }

void fault_log_writes(bool on) { state().logging = on; }

const std::vector<FaultWrite>& fault_write_log() { return state().log; }

int fault_check(FaultOp op) {
  FaultState& s = state();
  int n = ++s.calls[op];
  const Armed& a = s.armed[op];
  if (a.at == 0) return 0;
  if (n != a.at && !(a.every_after && n > a.at)) return 0;
  s.fired = true;
  return static_cast<int>(a.kind) + 1;
}

long fault_transfer(FaultOp op, long n) {
  int f = fault_check(op);
  if (f == FAULT_ERROR + 1) {
    errno = op == FAULT_WRITE ? ENOSPC : EIO;
    return -1;
  }
  return f == FAULT_SHORT + 1 ? n / 2 : n;
}

void fault_note_write(int fd, int64_t offset, long length) {
  FaultState& s = state();
  if (s.logging) s.log.push_back(FaultWrite{fd, offset, length});
}

bool fault_logging() { return state().logging; }

void fault_free_bytes(int64_t bytes) { state().free_bytes = bytes; }

int64_t fault_free_bytes_value() { return state().free_bytes; }

void fault_unnamed_files_missing(bool on) { state().no_unnamed_files = on; }

bool fault_no_unnamed_files() { return state().no_unnamed_files; }

void fault_clock(double start, double step) {
  state().clock_next = start;
  state().clock_step = step;
}

bool fault_clock_read(double* now) {
  FaultState& s = state();
  if (s.clock_step < 0) return false;
  *now = s.clock_next;
  s.clock_next += s.clock_step;
  return true;
}

void fault_on_step(FaultStepHook hook) { state().step_hook = hook; }

void fault_step(const char* step) {
  if (FaultStepHook hook = state().step_hook) hook(step);
}

#include "pelmo/record/read_table.h"

#include <cerrno>
#include <cstdio>

#include "db/layout.h"
#include "host/error_reason.h"
#include "host/file_lock.h"
#include "pelmo/cli/commands.h"
#include "pelmo/record/layout_check.h"

int read_table_open(const char* command, const char* path, DbReadTable* t, int busy_status, double wait_seconds) {
  const char* why = nullptr;
  std::string mismatch;
  int status = PELMO_UNUSABLE;
  // A writer may rename a new table over the name between the open and the
  // lock: then the name is opened again.
  for (int attempt = 0; attempt < 5 && !why; ++attempt) {
    const int got = db_open_read(path, t);
    if (got != DB_OK) {
      mismatch = got == DB_ERR_EOF ? " is shorter than a table header" : ": cannot be read: " + host_error_reason(errno);
      why = mismatch.c_str();
      break;
    }
    const HostLockResult lock = host_lock_named(t->fd, path, HOST_LOCK_SHARED, wait_seconds);
    if (lock == HOST_LOCK_TAKEN) {
      mismatch = layout_mismatch(*t);
      if (mismatch.empty()) return 0;
      mismatch = " is no Pelmora table: " + mismatch;
      why = mismatch.c_str();
    } else if (lock == HOST_LOCK_BUSY) {
      why = " is in use by another process";
      status = busy_status;
    } else if (lock == HOST_LOCK_FAILED) {
      why = ": cannot be locked for reading";
    }
    db_close_read(t);
  }
  if (!why) why = " keeps being replaced by another process";
  std::fprintf(stderr, "pelmo %s: %s%s\n", command, path, why);
  return status;
}

#include <cstdlib>

#include "db/failure_text.h"
#include "db/table.h"
#include "host/console_out.h"
#include "maint/frame.h"
#include "term/terminal.h"

void maint_fail_exit(const char* msg) {
  // Why first: the message must land in the shell, not on the full screen
  // that is about to vanish.
  term_close();
  host_console_puts(msg);
  host_console_flush();
  std::exit(1);
}

const char* maint_record_failure_line(int result) {
  if (result == DB_ERR_OPEN || result == DB_ERR_IO) return DB_FILE_ERROR_WORDS "\n";
  if (result == DB_ERR_EOF || result == DB_ERR_BOF) return DB_RECORD_ERROR_WORDS "\n";
  return nullptr;
}

void maint_record_failure_rule(int result) {
  const char* line = maint_record_failure_line(result);
  if (line) maint_fail_exit(line);
}

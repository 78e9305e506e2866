#include <cstdlib>

#include "db/table.h"
#include "host/console_out.h"
#include "host/terminal.h"
#include "maint/frame.h"

void maint_fail_exit(const char* msg) {
  // Why first: the message must land in the shell, not on the full screen
  // that is about to vanish.
  term_close();
  host_console_puts(msg);
  host_console_flush();
  std::exit(1);
}

void maint_record_failure_rule(int result) {
  if (result == DB_ERR_OPEN || result == DB_ERR_IO) maint_fail_exit("ファイルエラー\n");
  if (result == DB_ERR_EOF || result == DB_ERR_BOF) maint_fail_exit("レコードエラー\n");
}

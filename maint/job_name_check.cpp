#include "maint/job_name_check.h"

#include <cstring>

#include "host/file.h"
#include "maint/dialogs.h"
#include "maint/names.h"

int job_check_name(char* name, int key, JobNameKind kind) {
  if (name_given_up(name, key)) return 0;
  // Why: Linux names are case-sensitive, so the path keeps the case typed;
  // a space byte is never the second byte of a double-byte character.
  name[std::strcspn(name, " ")] = '\0';
  if (!name_has_dbf(name)) {
    msg_box(MSG_ROW, MSG_COL, MSG_BAD_NAME);
    return 0;
  }
  if (!name_is_full_path(name)) {
    msg_box(MSG_ROW, MSG_COL, MSG_NEED_FULL_PATH);
    return 0;
  }
  int exists = host_path_exists(name);
  if (kind == JOB_NAME_EXISTING && !exists) {
    msg_box(MSG_ROW, MSG_COL, MSG_NO_FILE);
    return 0;
  }
  if (kind == JOB_NAME_NEW && exists) {
    msg_box(MSG_ROW, MSG_COL, MSG_NAME_CLASH);
    return 0;
  }
  return 1;
}

#include "maint/job_name_check.h"

#include <cstring>

#include "console/keys.h"
#include "console/line_input.h"
#include "maint/job_screen.h"

int name_given_up(const char* name, int key) {
  if (static_cast<signed char>(name[0]) <= 32) return 1;
  // Esc also arrives moved by an edit or a repair of the field.
  return key == KEY_ESC || key == line_input_edited(KEY_ESC) ? 1 : 0;
}

int maint_take_name(char* name, int key) {
  if (name_given_up(name, key)) return 0;
  // Why: Linux names are case-sensitive, so the path keeps the case typed,
  // and may hold spaces, so the name ends at the field's last byte that is
  // not a space (the padding); a space byte is never the second byte of a
  // double-byte character.
  size_t end = std::strlen(name);
  while (end > 0 && name[end - 1] == ' ') --end;
  name[end] = '\0';
  return 1;
}

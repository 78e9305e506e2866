#include "maint/job_name_check.h"

#include <cstring>

#include "console/keys.h"
#include "maint/job_screen.h"

namespace {

// line_input moves the code of a repaired field 256 away from 0, so Esc can
// also arrive as 283.
constexpr int ESC_REPAIRED = KEY_ESC + 256;

}  // namespace

int name_given_up(const char* name, int key) {
  if (static_cast<signed char>(name[0]) <= 32) return 1;
  return key == KEY_ESC || key == ESC_REPAIRED ? 1 : 0;
}

int job_take_name(char* name, int key) {
  if (name_given_up(name, key)) return 0;
  // Why: Linux names are case-sensitive, so the path keeps the case typed;
  // a space byte is never the second byte of a double-byte character.
  name[std::strcspn(name, " ")] = '\0';
  return 1;
}

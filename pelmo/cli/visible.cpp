/*
 * Turns control characters into hex escapes and tells whether a character can be seen alone.
 * Ordinary text is copied in runs: escape first appends the run before it, then the escapes, and
 * starts a new run after them.
 */
#include "pelmo/cli/visible.h"

#include <cstdint>

#include <unictype.h>

#include "host/charset.h"

void visible_append(const char* s, size_t n, bool keep_tabs, std::string* out) {
  static const char HEX[] = "0123456789ABCDEF";
  const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
  size_t run = 0;  // the first byte not yet appended
  auto escape = [&](size_t at, size_t count) {
    out->append(s + run, at - run);
    for (size_t k = at; k < at + count; ++k) {
      const char e[4] = {'\\', 'x', HEX[u[k] >> 4], HEX[u[k] & 15]};
      out->append(e, sizeof e);
    }
    run = at + count;
  };
  for (size_t i = 0; i < n;) {
    const unsigned char b = u[i];
    if (b < 0x80) {
      if (b < 0x20 ? !(keep_tabs && b == '\t') : b == 0x7F) escape(i, 1);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t len = utf8_decode(u + i, n - i, &cp);
    if (len == 0) {
      // A stray byte from A0h up stays in the run; only 80h to 9Fh act as controls.
      if (b <= 0x9F) escape(i, 1);
      ++i;
    } else {
      if (cp <= 0x9F) escape(i, len);
      i += len;
    }
  }
  out->append(s + run, n - run);
}

bool visible_alone(uint32_t cp) {
  // Combining marks count as graphic, so category M needs its own test.
  return uc_is_graph(cp) && !uc_is_property_white_space(cp) && !uc_is_property_default_ignorable_code_point(cp) &&
         !uc_is_general_category(cp, UC_CATEGORY_M);
}

#include "pelmo/cli/visible.h"

void visible_append(const char* s, size_t n, bool keep_tabs, std::string* out) {
  static const char HEX[] = "0123456789ABCDEF";
  size_t run = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if ((b >= 0x20 && b != 0x7F) || (keep_tabs && b == '\t')) continue;
    out->append(s + run, i - run);
    const char escape[4] = {'\\', 'x', HEX[b >> 4], HEX[b & 15]};
    out->append(escape, sizeof escape);
    run = i + 1;
  }
  out->append(s + run, n - run);
}

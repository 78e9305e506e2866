#include "support/show_bytes.h"

#include <cstdio>

std::string show(const std::string& bytes) {
  std::string out;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    }
  }
  return "\"" + out + "\"";
}

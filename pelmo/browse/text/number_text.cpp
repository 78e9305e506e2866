/*
 * Places commas by the distance from the end; the sign check keeps -123456 from becoming
 * -,123,456.
 */
#include "pelmo/browse/text/number_text.h"

std::string text_number(int64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

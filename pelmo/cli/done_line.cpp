/*
 * Builds the closing line of an export as plain strings. done_line joins the pieces, done_count
 * groups the digits and done_size picks the unit.
 */
#include "pelmo/cli/done_line.h"

#include <cstdio>

std::string done_count(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits is left: 1234567 has 6 left at i = 1 and 3
    // at i = 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return n < 0 ? "-" + out : out;
}

std::string done_size(int64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const char* const units[] = {"kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000;
  int unit = 0;
  // 999.95 and more would print as 1000.0: the next unit then.
  while (value >= 999.95 && unit < 3) {
    // 999950 bytes start as 999.95 kB and become 1.0 MB. TB is the last unit, so larger sizes stay
    // in it.
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string done_line(int64_t records, const std::string& where, int64_t bytes, int64_t warnings) {
  std::string line = "wrote " + done_count(records) + (records == 1 ? " record to " : " records to ") + where;
  if (bytes >= 0) line += " (" + done_size(bytes) + ")";
  if (warnings > 0) line += ", " + done_count(warnings) + (warnings == 1 ? " warning" : " warnings");
  return line;
}

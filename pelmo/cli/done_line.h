// The one line an export ends with on a terminal:
// "wrote 100,000 records to X.csv (12.3 MB)".
#pragma once
#include <cstdint>
#include <string>

// A count with a comma between each group of three digits: 1,234,567.
std::string done_count(int64_t n);
// A size in bytes as people read it: "812 bytes", "12.3 kB", "4.5 MB",
// "1.2 GB" (powers of 1000).
std::string done_size(int64_t bytes);
// The line, without its line end.  where names the output ("standard
// output" or a file name); bytes < 0 leaves the size out; warnings > 0 adds
// their number.
std::string done_line(int64_t records, const std::string& where, int64_t bytes, int64_t warnings);

// JSON text pieces for the commands' machine-readable output.
#pragma once
#include <cstddef>
#include <string>

// Append s (UTF-8) as a JSON string literal, quotes included: the quote, the
// backslash and every control character escaped, everything else as it is.
void json_string(const char* s, std::string* out);
void json_string_n(const char* s, size_t n, std::string* out);

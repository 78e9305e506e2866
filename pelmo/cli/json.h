// JSON text pieces for the commands' machine-readable output.
#pragma once
#include <cstddef>
#include <string>

// Append s (UTF-8) as a JSON string literal, quotes included: the quote, the
// backslash and every control character (DEL, 7Fh, too) escaped, everything
// else as it is.
void json_string(const char* s, std::string* out);
void json_string_n(const char* s, size_t n, std::string* out);
// The same without the quotes around it: a piece of a string literal.
void json_escape_n(const char* s, size_t n, std::string* out);
// As json_string for text that need not be UTF-8 (a file name as the system
// gives it): each byte that does not begin or continue a valid UTF-8
// sequence becomes U+FFFD, so the literal is always valid UTF-8.
void json_string_lossy(const char* s, std::string* out);

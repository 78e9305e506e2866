// Conversion between Shift-JIS (CP932) and the terminal's or file system's
// character set.
#pragma once
#include <cstddef>
#include <string>

// 1 when the locale's codeset (LC_CTYPE, as set by setlocale) is a Shift-JIS
// codeset (SHIFT_JIS, SJIS, CP932, ...); then Shift-JIS bytes pass unchanged.
bool host_locale_is_sjis();

// Convert Shift-JIS bytes to UTF-8.  A byte pair or byte that CP932 cannot map
// becomes "?" per byte, so the result is always complete.  Control bytes and
// ASCII pass unchanged.
std::string sjis_to_utf8(const char* s, size_t n);
// Convert UTF-8 text to Shift-JIS (CP932).  Returns false when some character
// has no Shift-JIS form (out then holds nothing useful).
bool utf8_to_sjis(const char* s, size_t n, std::string* out);
// Convert Shift-JIS bytes to the locale's codeset (unchanged when that is
// Shift-JIS).  Returns false when conversion fails.
bool sjis_to_locale(const char* s, size_t n, std::string* out);
// Convert locale-codeset text to Shift-JIS (unchanged when the locale is
// Shift-JIS).  Returns false when some character has no Shift-JIS form.
bool locale_to_sjis(const char* s, size_t n, std::string* out);

// One Shift-JIS character (1 or 2 bytes) to UTF-8; empty when CP932 has no
// mapping for it.
std::string sjis_char_to_utf8(unsigned lead, unsigned second);

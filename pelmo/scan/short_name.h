// The short FILENAME that pelmo scan --long-names short gives a file whose
// name does not fit the field (more than 12 Shift-JIS bytes, no Shift-JIS
// form, bytes that are not UTF-8, or a character that Shift-JIS holds only
// as another one).  The rule, so that a person can work a short name out
// and a later scan gives the same one:
//   1. each character of the name that has a Shift-JIS form which converts
//      back to it is kept as that form; every other character, and every
//      byte that is not UTF-8, becomes "_";
//   2. the extension is the last "." that is not the name's first byte and
//      what follows it, cut to three bytes at a whole character (none when
//      there is no such dot);
//   3. the mark is "~" and three upper-case hexadecimal digits of a hash of
//      the name's bytes (32-bit FNV-1a, its top 12 bits), so that two long
//      names with the same beginning get different short names;
//   4. the short name is the part before the extension, cut at a whole
//      character to what the 12 bytes leave, then the mark, then the
//      extension: "READM~821.gz" for README.Debian.gz.
// The record's memo text keeps the full name (its path line).
#pragma once
#include <cstddef>
#include <string>

#include "host/charset.h"

// The short name (Shift-JIS, at most 12 bytes, in forms, SjisForms) of the
// n bytes of name.
std::string scan_short_name(const char* name, size_t n, int forms = SJIS_FORMS_CP932);

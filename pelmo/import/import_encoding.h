// The character set of a CSV or JSON Lines input: UTF-8, or Shift-JIS
// (CP932, as LibreOffice on a Japanese desktop and older tools save CSV)
// converted to UTF-8 as it is read; and the recognition of a Shift-JIS
// file given as UTF-8, so that the user is told what to give instead of a
// problem on every row.
#pragma once
#include <cstddef>
#include <string>

struct ImportInput;

// Read the next converted bytes of a Shift-JIS input into out (room bytes,
// at least 8 times READ of them): as host_file_read answers, the count,
// 0 at the end, or -1 with in->error set (a read failed, a byte is no
// Shift-JIS character, the input ends in half a character).
long import_cp932_read(ImportInput* in, char* out, size_t room);

// What the start of the file at fd (read at offset 0, the position left
// as it is) says when it is not UTF-8: "" when it is UTF-8 (or cannot be
// read), else the message for the user ("the file is not UTF-8; it reads
// as Shift-JIS: give --encoding cp932"; a file that is neither is left to
// the checks of its rows).
std::string import_not_utf8(int fd);

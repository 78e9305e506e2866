// Which record is which file: a record that a scan made names its file by
// the first line of its memo text, "path: " and the file's full path, in
// the form below.  That line is the scan's own; a person's text goes below
// it.  A record whose memo text does not begin so is never looked at by a
// scan, whatever its FILENAME.
//
// The form of a path (Shift-JIS, so that pelmo search and pelmo show find
// and print it as they do any memo text): each character of the path's
// UTF-8 that has a Shift-JIS form which converts back to that very
// character, as that form; every other byte (a byte that is not UTF-8, a
// character without such a form, a control character) and the byte "%"
// itself as "%" and two upper-case hexadecimal digits, as in a URL.  So
// two paths have one form only when they are one path, and a path of
// ASCII and Japanese names reads as it stands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The mark that begins the line, and the line end after the path.
inline constexpr std::string_view SCAN_PATH_MARK = "path: ";
inline constexpr std::string_view SCAN_LINE_END = "\r\n";

// The Shift-JIS form of the UTF-8 character at s[i] (not ASCII) of the n
// bytes at s when it has one that converts back to that very character:
// its 1 or 2 bytes into form.  0 when it has none.  *len receives the bytes
// the character takes (1 for a byte that is not UTF-8).
int scan_kept_char(const unsigned char* s, size_t i, size_t n, unsigned char form[2], size_t* len);

// Append the form of the n bytes of path to *out.
void scan_path_form(const char* path, size_t n, std::string* out);

// The memo text (Shift-JIS) of a new record for the file of that form: the
// mark, the form and the line end.
std::string scan_path_text(std::string_view form);

// The form a memo text names: n bytes of its first line (all of it, up to
// its line end or the end of the text; a line end may follow).  True with
// *form (into text) when they begin with the mark and a form follows it up
// to the first CR or LF (no form holds either); false otherwise.
bool scan_path_of_line(const char* text, size_t n, std::string_view* form);

// The form of a folder's path names a file under it: in the folder itself
// (direct) or at any depth (recursive).  The root "/" holds every path.
bool scan_path_under(std::string_view file_form, std::string_view folder_form, bool recursive);

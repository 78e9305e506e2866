// Which record is which file: a record that a scan made names its file by
// the first line of its memo text, "path: " and the file's full path, in
// the form below.  That line is the scan's own; a person's text goes below
// it.  A record whose memo text does not begin so is never looked at by a
// scan, whatever its FILENAME.
//
// The form of a path (Shift-JIS, so that pelmo search and pelmo show find
// and print it as they do any memo text): each character of the path's
// UTF-8 that has a Shift-JIS form which converts back to that very
// character, as that form (CP932's, or the NEC one when asked for); every
// other byte (a byte that is not UTF-8, a character without such a form, a
// control character) and the byte "%" itself as "%" and two upper-case
// hexadecimal digits, as in a URL.  A path of ASCII and Japanese names so
// reads as it stands.
//
// The key of a path, by which records and files are matched: its form read
// back as UTF-8 (the kept characters as they stand in the path, the
// escapes as text).  Two paths have one key only when they are one path,
// and a key does not depend on which of two Shift-JIS codes of one
// character a form took, so a record written with the NEC forms is found
// by a scan without them, and the other way round.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/charset.h"

// The mark that begins the line, and the line end after the path.
inline constexpr std::string_view SCAN_PATH_MARK = "path: ";
inline constexpr std::string_view SCAN_LINE_END = "\r\n";

// The Shift-JIS form (in forms, SjisForms) of the UTF-8 character at s[i]
// (not ASCII) of the n bytes at s when it has one that converts back to
// that very character: its 1 or 2 bytes into form.  0 when it has none.
// *len receives the bytes the character takes (1 for a byte that is not
// UTF-8).
int scan_kept_char(const unsigned char* s, size_t i, size_t n, unsigned char form[2], size_t* len,
                   int forms = SJIS_FORMS_CP932);

// Append the form of the n bytes of path to *out.
void scan_path_form(const char* path, size_t n, std::string* out, int forms = SJIS_FORMS_CP932);
// Append the key of the n bytes of path to *out.
void scan_path_key(const char* path, size_t n, std::string* out);
// The key of a form as a memo line holds it: true with *key, false when the
// form does not read back as text (a byte or pair that CP932 cannot map),
// so that it names no path.
bool scan_key_of_form(std::string_view form, std::string* key);

// The memo text (Shift-JIS) of a new record for the file of that form: the
// mark, the form and the line end.
std::string scan_path_text(std::string_view form);

// The form a memo text names: n bytes of its first line (all of it, up to
// its line end or the end of the text; a line end may follow).  True with
// *form (into text) when they begin with the mark and a form follows it up
// to the first CR or LF (no form holds either); false otherwise.
bool scan_path_of_line(const char* text, size_t n, std::string_view* form);

// The key of a folder's path names a file under it: in the folder itself
// (direct) or at any depth (recursive).  The root "/" holds every path.
bool scan_path_under(std::string_view file_key, std::string_view folder_key, bool recursive);

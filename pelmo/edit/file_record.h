// The fields of a file's record as pelmo add and pelmo scan make them from
// the file's name and status: FILENAME its name, FILESIZE its size, FILEDATE
// and FILETIME its modification time in local time.  One maker, so that a
// record added by hand and one a scan adds are alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/file_status.h"
#include "pelmo/record/field_value.h"

// FILESIZE for size bytes: the bytes when they fit the five places, else
// the K, M or G (1,024, 1,048,576 and 1,073,741,824 bytes) rounded up,
// written in the fewest of those units that fit (1234K, 954M, 10G).
std::string file_size_text(int64_t size);

// FILESIZE's five bytes for a size text of n bytes (at most five besides
// spaces around it, which are left out), as pelmo's writers of the field
// place one: right-aligned, spaces before it (as a number stands, and as
// the export reads one back).  text may lie in out.
constexpr int FILE_SIZE_FIELD = 1;  // FILESIZE, of LAYOUT_FIELD_AT
constexpr int FILE_SIZE_WIDTH = 5;
void file_size_put(const char* text, size_t n, char out[FILE_SIZE_WIDTH]);

// The bytes of FILESIZE, FILEDATE and FILETIME, back to back as the record
// image holds them (21 bytes from the offset of FILESIZE): the size text
// as file_size_put places it, YY-MM-DD and HH:MM:SS of st's local time.
constexpr int FILE_STATUS_FIELDS_LENGTH = FILE_SIZE_WIDTH + 8 + 8;
void file_status_fields(const HostFileStatus& st, char out[FILE_STATUS_FIELDS_LENGTH]);

// Whether a value of FILESIZE, FILEDATE or FILETIME (field 1, 2 or 3; its
// n bytes as stored) has the form pelmo add writes, spaces around it aside:
// a size of digits (0 to 99999, no leading zero) or of 1 to 4 digits and K,
// M, G or T; a date YY-MM-DD (a month 01 to 12, a day 01 to 31); a time
// HH:MM:SS (00:00:00 to 23:59:59).  A blank value has it too (a record
// without a file's status).  Why: the fields are text the format does not
// interpret, but a value a spreadsheet rewrote (1,234, 1993/01/02, 9:05)
// is worth a word before it is stored.
bool file_status_value_in_form(int field, const char* value, size_t n);
// The form of field 1, 2 or 3 for messages: "digits, or digits and K, M,
// G or T", "YY-MM-DD", "HH:MM:SS".
const char* file_status_form_name(int field);

// Put the status fields of st into a record image (193 bytes).
void file_record_put_status(const HostFileStatus& st, unsigned char* image);
// Put a name (n bytes of UTF-8) into the FILENAME of a record image, in the
// Shift-JIS forms chosen (SjisForms).  False with *error filled when it has
// no Shift-JIS form or is longer than the field (the image's FILENAME then
// holds nothing useful).
bool file_record_put_name(const char* name, size_t n, unsigned char* image, FieldValueError* error,
                          int forms = SJIS_FORMS_CP932);

// True when the FILENAME of image (put there from name) converts back to
// name itself; else false with *stored the name it gives.  Why: a
// character that Shift-JIS holds only as another one (a wave dash 〜 as a
// full-width tilde ～, a minus sign − as a full-width hyphen －) gives a
// record that names another file, and two files one name.
bool file_record_name_comes_back(const std::string& name, const unsigned char* image, std::string* stored);
// Why such a name is refused, in words (UTF-8): "its name would be stored
// as "A～B.TXT", which is not the file's name: Shift-JIS holds a character
// of it only as another one".  pelmo add and pelmo scan say it alike.
std::string file_record_stored_as_words(const std::string& stored);
// Why name cannot be FILENAME, as file_record_put_name's error gives it, in
// words (UTF-8): "its name is no UTF-8: byte 4 (FFh) begins no character
// or cuts one short", "its name holds the control character \x01 at byte
// 3", "its name needs 14 bytes, the field holds 12", "its name U+1F600 (😀)
// has no Shift-JIS form".  pelmo add and pelmo scan say it alike.
std::string file_record_name_words(const std::string& name, const FieldValueError& error);

// The last part of a path, trailing slashes aside.
std::string file_base_name(const char* path);

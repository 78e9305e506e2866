// A record's stamp: a short check of a file record's bytes (its flag and
// image, the memo pointer included) and of its memo text, which the export
// writes beside the record number.  An update compares the stamp a row
// carries with the record's stamp now, so that a row never changes a record
// other than the one it was exported from: after a pack, a clear, a replace
// or any change of the record or its text, the stamps differ.
//
// The stamp is written as eight letters from a set of sixteen consonants
// ("kdbmqhtf"): no spreadsheet takes such a cell for a number, a date or a
// word such as TRUE, so it comes back as it was written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/layout.h"

constexpr size_t RECORD_STAMP_LENGTH = 8;
// The memo bytes an older export's stamp covered: a longer text was stamped
// by its first ones, so that a change past them went unseen.  An update
// tells such a stamp by them (and refuses it: export again).
constexpr size_t RECORD_STAMP_OLD_TEXT = size_t{1} << 20;

// The stamp of a record (LAYOUT_RECORD_LENGTH bytes) and its whole memo
// text (n Shift-JIS bytes without the 1Ah; n 0 for a record without one,
// and for an export without the memo texts).
uint32_t record_stamp(const unsigned char* record, const char* text, size_t n);
// The same stamp made piece by piece, for a text too long to hold: begin
// with the record, add each piece of the text in order; the result equals
// record_stamp of the record and the whole text.
uint32_t record_stamp_begin(const unsigned char* record);
uint32_t record_stamp_add(uint32_t stamp, const char* piece, size_t n);
// Its written form, RECORD_STAMP_LENGTH letters into out (no terminator).
void record_stamp_format(uint32_t stamp, char* out);
// A written stamp read back (letters in either case, spaces around them
// aside).  False when s is no stamp.
bool record_stamp_parse(const std::string& s, uint32_t* stamp);

// A memo text between its stored form (Shift-JIS, lines ended by CR LF, no
// 1Ah) and the form pelmo reads and writes (UTF-8, lines ended by LF).
#pragma once
#include <cstddef>
#include <string>

#include "host/charset.h"
#include "pelmo/record/field_value.h"

// Shift-JIS bytes to UTF-8 with CR LF as LF (a character without a Unicode
// form becomes "?").
std::string memo_to_utf8(const char* sjis, size_t n);

// Each CR LF of UTF-8 text as LF, in place; a lone CR or LF stays.  Why on
// the UTF-8 bytes: CR and LF are never part of a longer character there.
void memo_crlf_as_lf(std::string* utf8);

// UTF-8 text to its stored form: a byte order mark at the start is dropped,
// every LF not after a CR gets one, a character with two Shift-JIS codes
// takes the forms chosen (SjisForms of host/charset.h).  False with *why
// saying where (line and column, from 1) when a character has no Shift-JIS
// form, the text is not UTF-8, or it holds the byte 1Ah, which would end
// the stored text early.
// With change, the characters stored as others (field_value.h) are told there.
bool memo_from_utf8(const std::string& utf8, std::string* sjis, std::string* why, int forms = SJIS_FORMS_CP932,
                    FieldValueChange* change = nullptr);

// The same for the new text of an edit of old (Shift-JIS as stored,
// without the 1Ah), which keeps what the edit left alone: a line that
// reads as a line of old (in UTF-8, its line end aside) keeps that line's
// stored bytes, its line end included (a line of old is taken once, the
// first one not yet taken), and in every other line a character with more
// than one Shift-JIS code takes the one old first gives it
// (pelmo/record/kept_forms.h).  With SJIS_FORMS_NEC no IBM code (from FAh
// up) is kept: a line of old that holds one is converted again.  So an
// edit that changes nothing gives old's bytes back.
bool memo_from_utf8_edit(const std::string& utf8, const std::string& old_sjis, std::string* sjis, std::string* why,
                         int forms = SJIS_FORMS_CP932, FieldValueChange* change = nullptr);

// Whether an edited text (UTF-8 as read back from an editor or a file) is
// old (the text as it was, UTF-8 as memo_to_utf8 gives it) and one line
// end more, LF or CR LF, where old ends without one (its last byte is no
// LF): what an editor that ends the last line on save (vi's default) gives
// back of a text it did not change.  A byte order mark at the start of
// edited is no part of the text.
bool memo_edit_added_final_end(const std::string& edited, const std::string& old_utf8);

// Why a memo text from a file, standard input or an editor is refused for
// its length: "is longer than the 67,108,864 bytes one memo text may hold"
// (PELMO_VALUE_LIMIT, the bytes of UTF-8 that pelmo reads of one).
std::string memo_too_long_words();

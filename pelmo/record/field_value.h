// A value given in UTF-8 (a cell of a CSV file, a JSON string, a command
// argument) made into the Shift-JIS bytes of a field of a record, or the
// precise reason it cannot be: a character with no Shift-JIS form, a cut or
// invalid UTF-8 sequence, a value longer than its field.  The conversion is
// CP932's, the table the export converts back with (NEC and IBM characters
// such as ①, ㈱ and 髙, half-width katakana, second bytes of 5Ch as in 表),
// or on request the NEC forms of its IBM characters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/charset.h"

enum FieldValueResult {
  FIELD_VALUE_OK = 0,
  FIELD_VALUE_NO_SJIS = 1,   // a character CP932 has no form for
  FIELD_VALUE_BAD_UTF8 = 2,  // a sequence that is no UTF-8, or one cut at the end
  FIELD_VALUE_TOO_LONG = 3,  // more Shift-JIS bytes than the field holds
  FIELD_VALUE_END_MARK = 4,  // a memo text holding 1Ah, which would end it there
  FIELD_VALUE_CONTROL = 5,   // a control character (00h-1Fh, 7Fh): none in a field, and
                             // in a memo text only its line ends (CR, LF) and tabs
};

// Why a value was refused.
struct FieldValueError {
  int result = FIELD_VALUE_OK;
  uint32_t code_point = 0;  // NO_SJIS, CONTROL: the character
  size_t at = 0;            // NO_SJIS, BAD_UTF8, CONTROL: its byte offset in the value
  size_t needs = 0;         // TOO_LONG: the value's Shift-JIS bytes
  size_t holds = 0;         // TOO_LONG: the field's width
};

// A character the conversion stored as another: one that Shift-JIS holds
// only as another character, which is what the stored value reads back as
// (a wave dash 〜 U+301C is stored as the full-width tilde ～ U+FF5E, a
// minus sign − U+2212 as the full-width hyphen-minus － U+FF0D).
struct FieldValueChange {
  int64_t count = 0;          // characters of the value so stored
  uint32_t from = 0, to = 0;  // the first of them, and what it became
};

// Convert the n bytes of UTF-8 at s to Shift-JIS into out (width bytes),
// padded with spaces on the right to width, a character with two codes in
// the forms chosen (SjisForms of host/charset.h: CP932's, or the NEC ones).  Returns FIELD_VALUE_OK, or the
// result with *why filled (out then holds nothing useful).  A value that is
// too long is still converted whole, so needs is its full length.  A field
// holds no control character: a line end, a tab, an escape (which a
// terminal would act on when the field is shown) are refused.
// With change, the characters stored as others are told there (set anew).
int field_value_to_sjis(const char* s, size_t n, int width, char* out, FieldValueError* why,
                        int forms = SJIS_FORMS_CP932, FieldValueChange* change = nullptr);

// Convert a memo text: UTF-8 to Shift-JIS (in the forms chosen) appended to
// *out, each LF that does not follow a CR stored as CR LF (the line end of
// stored texts).
// Returns FIELD_VALUE_OK, or FIELD_VALUE_NO_SJIS, FIELD_VALUE_BAD_UTF8,
// FIELD_VALUE_END_MARK (a 1Ah byte, which would end the stored text) or
// FIELD_VALUE_CONTROL (a control character other than CR, LF and tab) with
// *why filled.
// With change, the characters stored as others are told there (set anew).
int memo_value_to_sjis(const char* s, size_t n, std::string* out, FieldValueError* why, int forms = SJIS_FORMS_CP932,
                       FieldValueChange* change = nullptr);

// The same two conversions with the code of each character from form_of, a
// table of the kind sjis_forms gives (an edit's: pelmo/record/kept_forms.h).
int field_value_to_sjis_with_forms(const char* s, size_t n, int width, char* out, FieldValueError* why,
                                   const uint16_t* form_of, FieldValueChange* change = nullptr);
int memo_value_to_sjis_with_forms(const char* s, size_t n, std::string* out, FieldValueError* why,
                                  const uint16_t* form_of, FieldValueChange* change = nullptr);

// The reason in words, for a message such as "row 3, FILENAME: <reason>":
// "needs 14 bytes, the field holds 12", "U+1F600 (😀) has no Shift-JIS
// form", "a cut or invalid UTF-8 sequence at byte 5", "the control
// character \x1B at byte 3" (bytes counted from 1).  UTF-8.
std::string field_value_reason(const FieldValueError& why);

// A character stored as another in words: "〜 (U+301C) as ～ (U+FF5E)".
// UTF-8.
std::string field_value_change_words(uint32_t from, uint32_t to);
// What a change of a value says: "〜 (U+301C) is stored as ～ (U+FF5E),
// the character Shift-JIS has for it", and with more than one character
// "; 3 characters are stored so".  Empty for none.  UTF-8.
std::string field_value_change_sentence(const FieldValueChange& change);

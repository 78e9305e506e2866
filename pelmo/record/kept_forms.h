// The Shift-JIS form each character of an edited text takes: a character
// with more than one code (髙 as FBFCh or EEE0h, ≒ as 81E0h or 8790h) takes
// the code the old text first gives it, so that an edit rewrites none of
// the characters it leaves alone; a character the old text does not hold
// takes the forms chosen (SjisForms of host/charset.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pelmo/record/field_value.h"

// A table of the kind sjis_forms gives (entry cp: 0 none, below 100h a
// single byte, else lead byte * 256 + second byte), for the conversions of
// pelmo/record/field_value.h.
struct KeptForms {
  std::vector<uint16_t> form_of;
};

// The forms for an edit of old (n bytes of Shift-JIS as stored): those of
// forms, except that each character of old takes the code it has where it
// first stands there.  With SJIS_FORMS_NEC an IBM code (from FAh up, which
// a PC-9801 does not read) is never taken: such a character keeps its NEC
// form.  A byte or pair without a Unicode form gives nothing.
void kept_forms_of(const char* old_sjis, size_t n, int forms, KeptForms* out);

// True when the n bytes of Shift-JIS hold an IBM code (a double-byte
// character whose lead byte is FAh or more).
bool sjis_has_ibm_code(const char* s, size_t n);

// Convert the n bytes of UTF-8 at s into a field of width bytes, as
// field_value_to_sjis does, for an edit of was (the width bytes the field
// holds): a character with more than one code takes the one was first gives
// it (kept_forms_of), any other the forms chosen.
int field_value_to_sjis_kept(const char* s, size_t n, int width, const char* was, int forms, char* out,
                             FieldValueError* why, FieldValueChange* change = nullptr);

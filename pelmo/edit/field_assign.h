// FIELD=VALUE arguments of the commands that change records: the name
// resolved against the table's fields and captions, the value made into the
// field's Shift-JIS bytes, or the reason printed.
#pragma once
#include <string>
#include <vector>

#include "db/layout.h"
#include "host/charset.h"
#include "pelmo/record/field_name.h"
#include "pelmo/edit/record_edit.h"

struct FieldAssign {
  int field;                        // 0 FILENAME .. 8 FIELD_E
  std::string name;                 // as given, for messages
  char bytes[LAYOUT_WIDEST_FIELD];  // the field's width of them
};

// Which fields an assignment may name.
enum AssignFields {
  ASSIGN_TEXT_FIELDS,  // FILENAME .. FIELD_E
  ASSIGN_CAPTIONS,     // FIELD_A .. FIELD_E (the captions of record 1)
};

// The field names of db's table (by its record 1; FIELD_A .. FIELD_E alone
// when the table has none or it cannot be read).
FieldNames assign_names_of(EditDb* db);

// Take each "NAME=VALUE" of args into *out, in order.  A name that no field
// has, a field that may not be named here (the memo text, the deletion mark,
// the record number), a field named twice, or a value that does not fit is
// refused: every reason is printed ("pelmo COMMAND: NAME: FIELD: ...") and
// the status returned; 0 when all are taken.  A FILESIZE, FILEDATE or
// FILETIME that is not in the form pelmo add writes is taken as given, with
// a warning once all are taken, and so is a character stored as another
// (〜 as ～: FieldValueChange of pelmo/record/field_value.h).  Values take the Shift-JIS forms chosen
// (SjisForms of host/charset.h).  A FILESIZE stands right-aligned, spaces
// around the value aside (file_size_put of pelmo/edit/file_record.h).
// With stored (the record, flag and image, that the values change), each
// value keeps what it leaves alone of the field: a value that reads as the
// field does (as pelmo export gives it, trailing spaces aside, and for
// FILESIZE leading ones too) keeps the field's bytes, where they stand, and
// in any other a character with more than one
// Shift-JIS code takes the one the field first gives it
// (pelmo/record/kept_forms.h).  With SJIS_FORMS_NEC no IBM code (from FAh
// up) is kept.
int assign_parse(EditDb* db, const FieldNames& names, const std::vector<const char*>& args, AssignFields which,
                 std::vector<FieldAssign>* out, int forms = SJIS_FORMS_CP932, const unsigned char* stored = nullptr);

// Put the values into a record image (193 bytes).
void assign_apply(const std::vector<FieldAssign>& values, unsigned char* image);

// pelmo import --update: the rows of an edited export change the records
// they were exported from, and only the values that differ.
//
// Each row names its record by the export's "record" column and carries the
// record's stamp (pelmo/record/record_stamp.h).  A row whose record no
// longer has that stamp (the table was packed, cleared, replaced or the
// record changed since the export) is refused with its number, unless every
// value it gives is the record's already; so is a row without a record
// number (unless new rows are asked for) and a number that is no file
// record.  Any refusal writes nothing.
//
// Only the columns present are looked at, and a value is written only when
// it is another text than the stored one: a value that converts to the text
// the export gave keeps the stored bytes, so a character with two Shift-JIS
// forms, a byte without a Unicode form or a memo's lone CR stays as it is.
//
// The order of the writes is that of pelmo set and pelmo memo --set
// (pelmo/edit/record_edit.h): the changed memo texts at the end of the memo
// file, forced to the disk; then each changed record, its changed bytes in
// one write; then new records after the last one; then the header.  The
// table is held exclusively from the first read to the end; termination
// waits until the last write is made.
#pragma once
#include "pelmo/import/import.h"

// Run the update of o.table from o.input; the dry run prints each change as
// a line (record 17, （Ａ）: "old" → "new") and a count.  Returns the exit
// status as import_run does.
int import_update_run(const ImportOptions& o);

// Column and field names of a Pelmora table, as the export writes them and
// as the commands that take data in accept them: FILENAME, FILESIZE,
// FILEDATE, FILETIME, the five free fields by the trimmed captions of
// record 1 or by FIELD_A .. FIELD_E, the memo text as memo or SOURCELIST,
// and the export's own columns deleted, record and stamp.
#pragma once
#include <string>
#include <vector>

#include "pelmo/record/export_row.h"

// The column names of one table (export_column_names of its record 1).
struct FieldNames {
  std::string column[EXPORT_COLUMNS];
};
// caption_image: record 1's 193-byte image, or null for a table without one
// (the free fields are then FIELD_A .. FIELD_E only).
FieldNames field_names_of(const unsigned char* caption_image);

// What a name stands for: a field of the layout (0 FILENAME .. 8 FIELD_E,
// LAYOUT_SOURCELIST_FIELD for the memo text), or one of these.
constexpr int FIELD_NAME_UNKNOWN = -1;
constexpr int FIELD_NAME_DELETED = -2;  // the deletion mark
constexpr int FIELD_NAME_RECORD = -3;   // the record number
constexpr int FIELD_NAME_STAMP = -4;    // the record's stamp (pelmo/record/record_stamp.h)

// The field a name (UTF-8) stands for.  Spaces and ideographic spaces
// around it are not part of it, and letters A to Z match either case.
int field_name_find(const FieldNames& names, const std::string& name);

// The names an unknown name could have meant: the closest of those that
// differ from it by a few characters (case aside), in the order of the
// fields; when none is close, every column name of the table.  UTF-8.
std::vector<std::string> field_name_suggestions(const FieldNames& names, const std::string& name);

// What the file records of a database hold, counted for an import that
// replaces them: the records, the marked ones, the records whose field holds
// something, and the memo texts and their bytes.  --replace refuses to lose
// what the input does not speak of, and its dry run says what goes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "db/layout.h"
#include "db/table.h"
#include "pelmo/import/import_input.h"
#include "pelmo/record/field_name.h"

struct ImportHeld {
  int64_t records = 0;                           // file records, 3 to the count
  int64_t marked = 0;                            // with a deletion flag other than a space
  int64_t filled[LAYOUT_SOURCELIST_FIELD] = {};  // records whose field i is not blank
  int64_t texts = 0;                             // memo texts that hold a byte
  int64_t text_bytes = 0;                        // their bytes, without the 1Ah
};

// Count what the file records of table (open, its memo file at memo_name)
// hold.  A text whose pointer is damaged, or that has no end mark, counts
// with the bytes up to where the file ends.  False on a read error.
bool import_count_held(DbTable* table, const char* memo_name, ImportHeld* held);

// What an input with these columns (field_name_find of each; fields from 0
// FILENAME to LAYOUT_SOURCELIST_FIELD the memo text, FIELD_NAME_DELETED)
// would lose when its rows replace the records counted: one line for each
// column that it lacks and that holds something ("the input has no memo
// column: --replace would erase 288 memo texts (2.3 MB)"), names the
// columns' names as the export writes them.
std::vector<std::string> import_losses(const ImportHeld& held, const std::vector<int>& columns,
                                       const FieldNames& names);

// What the rows that name a stored record (by the export's record column)
// leave out of it: a JSON Lines row lacks the keys it does not give, and
// --replace would blank what its record holds there.  For the fields from
// 0 FILENAME to LAYOUT_SOURCELIST_FIELD the memo text, and the deletion
// mark (at LAYOUT_FIELD_COUNT): the rows that leave out something their
// record holds, and the first of them.
struct ImportLeftOut {
  int64_t rows[LAYOUT_FIELD_COUNT + 1] = {};
  int64_t first_row[LAYOUT_FIELD_COUNT + 1] = {};
  int64_t text_bytes = 0;  // the memo texts' bytes that would go
};

// Count what row number n leaves out of its stored record (flag and image;
// text_length the bytes of its memo text): each field, the memo text and
// the mark that the record holds and for which the row has no cell.
// columns as for import_losses, by the row's cells' columns.
void import_count_left_out(const std::vector<int>& columns, const ImportRow& row, int64_t n,
                           const unsigned char* stored, int64_t text_length, ImportLeftOut* out);

// One line for each column the input has (a key of some row) and that rows
// naming a record leave out where their records hold something ("4 rows
// that name a record have no memo key (the first row 2): --replace would
// erase 4 memo texts (777 bytes)").  A column no row has is import_losses'.
std::vector<std::string> import_left_out_losses(const ImportLeftOut& left, const std::vector<int>& columns,
                                                const FieldNames& names);

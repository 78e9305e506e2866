// Writing a scan's change through the record edits (pelmo/edit/record_edit.h),
// as one edit that a failure or a kill leaves whole or not at all: the new
// memo texts at the end of the memo file, the new records after the last
// one, the updated status fields and, with mark_missing, the deletion marks
// of the records gone; the edit is made when the caller closes db with
// status 0.
#pragma once
#include <vector>

#include "pelmo/edit/field_assign.h"
#include "pelmo/edit/record_edit.h"
#include "pelmo/scan/scan_compare.h"

// The step (host/fault.h) where a scan begins to write, after its walk and
// its comparison: kill tests aim at the moments from there on.
constexpr char SCAN_STEP_WRITING[] = "scan: writing";

// What a scan writes besides its change.
struct ScanWriteAsk {
  bool mark_missing = false;
  std::vector<FieldAssign> tags;  // the values every new record gets
  int forms = SJIS_FORMS_CP932;   // the Shift-JIS forms of the path lines
};

// Write the change into db (open to be written, appendable), the walk and
// the records being those compared.  0, or the status after the reason was
// printed.
int scan_write(EditDb* db, const ScanWalk& walk, const std::vector<ScanRecord>& records, const ScanChange& change,
               const ScanWriteAsk& ask);

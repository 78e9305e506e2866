// Writing the browser's changes through the record edits of pelmo set, mark
// and memo --set (pelmo/edit/record_edit.h): the table opened in place under
// the exclusive lock, and for each changed record first the check that it
// still holds what the browser read.  A record that another program changed
// meanwhile is not written: it stays a change, in conflict, with what the
// file holds now.  The others are written as one edit of the database (its
// journal), new memo texts first, each record's changed bytes in one write:
// a failure writes none of them, and a kill leaves all of them old or, once
// the next program has settled the journal, all new.
#pragma once
#include <string>

#include "pelmo/browse/data/pending.h"

struct SaveOutcome {
  int written = 0;      // records written
  int conflicts = 0;    // records not written: changed on disk
  bool busy = false;    // another program holds the table: nothing written
  std::string failure;  // what went wrong ("" when nothing did); with written
                        // records, a change the next program finishes
};

// Save the changes of *p to the table at path.  Written records leave *p;
// records in conflict stay with their conflict and disk set; after a failure
// nothing is written and every change stays.  The undo history is forgotten
// once anything was written.
SaveOutcome browse_save(const char* path, PendingEdits* p);

// A scan's change as a person reads it, folder by folder in the byte order
// of the paths:
//   /data/archive:
//   + NEW.LZH  12K  27-01-04  record 5001
//   + READM~821.gz  3K  24-01-04  record 5002  (README.Debian.gz)
//   ~ OLD.TXT  size 3 → 5, date 27-01-03 → 27-01-04  record 12
//   - GONE.DOC  record 40
//   = OLD.TXT  record 41 repeats the path of record 12
// and the counts in one line.  UTF-8: a path as its key (scan_path.h) shows
// it, a byte that is not UTF-8 as %XX.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pelmo/cli/out_buffer.h"
#include "pelmo/scan/scan_compare.h"

// Append the lines of the change to *out; first_new is the number the
// first new record gets (the others follow in walk order).
void scan_list_change(const ScanWalk& walk, const std::vector<ScanRecord>& records, const ScanChange& change,
                      int64_t first_new, OutBuffer* out);

// The counts, without a line end: "7 added, 10 updated, 5 gone, 4,983
// unchanged", what was left out, the links not followed and the repeats;
// for a dry run "dry run: 7 to add, ...; nothing was written".
std::string scan_counts_line(const ScanWalk& walk, const ScanChange& change, bool dry_run, bool mark_missing);

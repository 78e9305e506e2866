// The comparison of a scan: the files a walk found against the records of
// the catalogue that stand for files under the scanned folders.
//
// The rule of which record is which file: a record is the file whose path
// its path line names (scan_path.h; the keys equal).  So:
//   - a file with no record is new and gets one; its name goes into
//     FILENAME as pelmo add puts it, or, when it does not fit (pelmo add
//     refuses it: too long, no Shift-JIS form, or a character FILENAME
//     would hold as another one), is skipped (listed) or given a short
//     name (short_name.h), as asked, never stored changed;
//   - a record whose file is there is updated when FILESIZE, FILEDATE or
//     FILETIME differ from what pelmo add would write for the file now; its
//     other fields (FILENAME included) and its memo text stay as they are;
//   - a record whose file is not there is gone, unless its path lies under
//     a folder the walk could not read (then nothing is known of it);
//   - of two records that name one path, the first (the lower number) is
//     the file's; the others are listed as repeats and never changed;
//   - a record marked deleted takes part like any other: it is updated
//     when its file changed, and it is not listed as gone again.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/charset.h"
#include "pelmo/edit/file_record.h"
#include "pelmo/scan/scan_catalogue.h"
#include "pelmo/scan/scan_walk.h"

enum ScanLongNames {
  SCAN_NAMES_SKIP,   // a name that does not fit is listed, its file left out
  SCAN_NAMES_SHORT,  // it gets a short name
};

struct ScanAdd {
  size_t file;      // in the walk's files
  std::string key;  // its path's key
  char name[12];    // FILENAME, Shift-JIS padded with spaces
  bool short_name;  // name is the short name of the file's name
  char status[FILE_STATUS_FIELDS_LENGTH];
};

struct ScanUpdate {
  size_t record;  // in the records compared
  size_t file;
  char status[FILE_STATUS_FIELDS_LENGTH];  // the new FILESIZE, FILEDATE, FILETIME
};

// A file that cannot have a record, and why (UTF-8, "its name needs 14
// bytes, the field holds 12").
struct ScanLeftOut {
  size_t file;
  std::string why;
};

struct ScanChange {
  std::vector<ScanAdd> added;         // in walk order
  std::vector<ScanUpdate> updated;    // in walk order
  std::vector<size_t> gone;           // records, in record order
  std::vector<size_t> repeated;       // records, in record order
  std::vector<ScanLeftOut> left_out;  // in walk order
  int64_t unchanged = 0;
  int64_t gone_marked = 0;  // records marked deleted whose file is not there
};

// Compare; *out is filled anew.  forms: the Shift-JIS forms (SjisForms) of
// new FILENAMEs.
void scan_compare(const ScanWalk& walk, const std::vector<ScanRecord>& records, ScanLongNames names, ScanChange* out,
                  int forms = SJIS_FORMS_CP932);

// True when the change writes something: a record to add or update, or,
// with mark_missing, one gone to mark.
inline bool scan_change_writes(const ScanChange& c, bool mark_missing) {
  return !c.added.empty() || !c.updated.empty() || (mark_missing && !c.gone.empty());
}

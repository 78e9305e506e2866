// The groups of pelmo dups: file records that share the fields asked for
// (FILENAME; FILENAME and FILESIZE; those and FILEDATE), or the path their
// memo's path line names.  Fields are compared as their bytes without the
// spaces at either end; a record marked deleted takes no part.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum DupsKey {
  DUPS_BY_NAME,            // FILENAME
  DUPS_BY_NAME_SIZE,       // FILENAME, FILESIZE
  DUPS_BY_NAME_SIZE_DATE,  // FILENAME, FILESIZE, FILEDATE
  DUPS_BY_PATH,            // the path line of the memo text
};

// The key of one record (flag and image) for key; path is the key of the
// path its path line names (pelmo/scan/scan_path.h; "" for none).  false
// when the record takes no part (marked deleted, a blank FILENAME, or no
// path for DUPS_BY_PATH).
bool dups_key_of(const unsigned char* record, const std::string& path, DupsKey key, std::string* out);

// Each group of two or more record numbers with one key, the numbers
// ascending, the groups in the order of their first record.
struct DupsGroups {
  std::vector<std::vector<int32_t>> groups;
};
// keys[k] is record numbers[k]'s key ("" takes no part).
DupsGroups dups_group(const std::vector<int32_t>& numbers, const std::vector<std::string>& keys);

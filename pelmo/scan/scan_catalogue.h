// The records of a catalogue that a scan compares with the disk: the file
// records (3 on) whose memo text begins with a path line (scan_path.h)
// naming a file under one of the scanned folders and that carry every tag
// given.  Every other record is left out and never changed by the scan.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/layout.h"
#include "db/read_only.h"
#include "pelmo/edit/file_record.h"

// A tag: the records of a scan are those whose free field holds the value
// (both taken without the spaces at either end, and compared as UTF-8, so
// that either Shift-JIS code of one character is that character).
struct ScanTag {
  int field;          // FIELD_A .. FIELD_E
  std::string value;  // UTF-8, without spaces at either end
};

// Which records a scan looks at.
struct ScanScope {
  std::vector<std::string> folders;  // the keys of the scanned folders
  bool recursive = false;
  std::vector<ScanTag> tags;
};

struct ScanRecord {
  int32_t number;
  bool marked;                             // its deletion flag is not a space
  std::string key;                         // of the path its path line names (scan_path.h)
  char name[12];                           // FILENAME
  char status[FILE_STATUS_FIELDS_LENGTH];  // FILESIZE, FILEDATE, FILETIME
};

// True when the record image (193 bytes) carries every tag.
bool scan_has_tags(const unsigned char* image, const std::vector<ScanTag>& tags);

// The key of the path that the path line of a record's memo text names
// (record: its flag and image): true with *key, false when its memo text
// has no path line or cannot be read.
bool scan_record_path(DbReadMemo* memo, const unsigned char* record, std::string* key);

// Read the records of scope from the table (fd a descriptor of the file
// layer; records 3 to whole, whole being the records it holds whole) and
// their memo texts from memo.  0 with *out filled in record order, or -1
// with *why saying what could not be read.
int scan_read_catalogue(int table_fd, int64_t header_length, int64_t whole, DbReadMemo* memo, const ScanScope& scope,
                        std::vector<ScanRecord>* out, std::string* why);

/*
 * Tells a data format from the last extension of a name alone; the file is never opened.
 */
#include "pelmo/record/data_format.h"

#include <strings.h>

#include "host/path_parts.h"

int data_format_of(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  // A dot in a directory part does not count: "a.csv/data" gives -1.
  if (dot == std::string::npos || dot < host_path_base_at(name)) return -1;
  const char* ext = name.c_str() + dot + 1;
  if (strcasecmp(ext, "csv") == 0) return DATA_CSV;
  if (strcasecmp(ext, "jsonl") == 0 || strcasecmp(ext, "json") == 0) return DATA_JSONL;
  if (strcasecmp(ext, "sqlite") == 0 || strcasecmp(ext, "sqlite3") == 0 || strcasecmp(ext, "db") == 0)
    return DATA_SQLITE;
  return -1;
}

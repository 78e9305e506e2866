#include "pelmo/record/data_format.h"

#include <strings.h>

int data_format_of(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return -1;
  const char* ext = name.c_str() + dot + 1;
  if (strcasecmp(ext, "csv") == 0) return DATA_CSV;
  if (strcasecmp(ext, "jsonl") == 0 || strcasecmp(ext, "json") == 0) return DATA_JSONL;
  if (strcasecmp(ext, "sqlite") == 0 || strcasecmp(ext, "sqlite3") == 0 || strcasecmp(ext, "db") == 0) return DATA_SQLITE;
  return -1;
}

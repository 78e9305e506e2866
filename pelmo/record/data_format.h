// The data formats that pelmo exports and imports, told by a file's name.
#pragma once
#include <string>

enum DataFormat { DATA_CSV, DATA_JSONL, DATA_SQLITE };

// The format of a name by its extension (.csv; .jsonl or .json; .sqlite,
// .sqlite3 or .db; any case), else -1.
int data_format_of(const std::string& name);

// Whether a table is a Pelmora table by all its header says: the version
// byte, the record and header lengths and the ten field descriptors.  Why
// more than the record length: a table of other fields whose records happen
// to be 194 bytes long must not be exported, packed or copied as one.
#pragma once
#include <string>

#include "db/read_only.h"

// The refusal of a table whose record length is not that of a Pelmora
// table, as the commands that write say it.
extern const char PELMO_RECORD_LENGTH_REFUSAL[];

// The first way the open table t differs from the Pelmora layout, in words
// with what was found and what a Pelmora table has ("record length 76, a
// Pelmora table has 194"), or "" when it does not.  Reads the descriptors.
std::string layout_mismatch(const DbReadTable& t);
// The same for a table file open on fd (of the file layer), header read from
// the file; "the file is shorter than a table header" when it is.
std::string layout_mismatch_of_fd(int fd);
// The kind of table a version byte names, or "" for one no reader names.
const char* layout_version_name(int version);

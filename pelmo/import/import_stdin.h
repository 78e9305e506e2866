// Standard input as an import's input: kept in a temporary file of its own
// first (host/spool.h), so that it can be read twice.
#pragma once
#include <string>

// The descriptor of the kept copy, or -1 with *why saying why not (in
// words after "standard input": "is longer than the free space in /tmp
// takes ...").
int import_spool_stdin(std::string* why);

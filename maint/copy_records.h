// The record loop of the compacting copy: from the open source (main_table,
// main_memo) into the open target (copy_table, copy_memo).
#pragma once
#include <cstdint>

#include "jobs/copy.h"

// Open the work file once (dbt_work_open: a name that is no plain file of
// its own stops the copy before anything is copied, and stays as it was),
// then append record 1 byte for byte, then every record from 2 to count whose
// flag is not the asterisk, each with its memo text exported to the work
// file, imported at the end of the target memo file and its SOURCELIST
// renumbered to the new block; every export and import goes through that one
// descriptor.  Afterwards the work file holds the last text copied.  Returns
// DB_OK when all were copied; otherwise the result of the work file's open or
// close or of the first failed transfer (export, import or append into the
// target), with nothing written for that record after the failing step.  A
// source record that cannot be read ends the program (record failure rule).
int copy_records(int32_t count);

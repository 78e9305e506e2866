// The four file handles Pelmaint shares between its frame, dialogs and jobs.
// All closed at start; the exit sequence closes all four.
#pragma once
#include "db/memo.h"
#include "db/table.h"

extern DbTable main_table;
extern DbMemo main_memo;
extern DbTable copy_table;
extern DbMemo copy_memo;

// Opening a Pelmora table and its memo file into Pelmaint's shared handles,
// with the message box of a failure.
#pragma once

// 1 when main_table and main_memo are open; 0 after the message of the
// failure has been shown, both closed (job_open_pair).
int open_db_pair(const char* name);
// The same for copy_table and copy_memo.
int open_db_pair2(const char* name);

// Pelmaint's frame: start-up, the main menu, running one job, and the exit.
#pragma once

// Draw the menu and let the user choose: 1 to 5, or 0 for Esc.
int maint_menu();
// Show the menu once and run the chosen job.
void maint_dispatch();
// The whole program after the terminal has been taken: start-up sequence,
// dispatch, exit sequence.  Returns the exit status (0).
int maint_run();
// End the program at once with exit status 1 after printing msg (Shift-JIS)
// on standard output; the terminal is given back first so the message stays
// readable in the shell.
[[noreturn]] void maint_fail_exit(const char* msg);
// The record failure rule after a table append, write or read:
// 5 or 7 print "ファイルエラー\n", 10 or 11 print "レコードエラー\n", and end
// the program with status 1; any other result returns.
void maint_record_failure_rule(int result);
// The line of the record failure rule for result: "ファイルエラー\n" for 5 or
// 7, "レコードエラー\n" for 10 or 11, nullptr for any other result.
const char* maint_record_failure_line(int result);

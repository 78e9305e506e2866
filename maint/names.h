// Checks on a file name typed into a job's name field, and the memo name.
#pragma once
#include <string>

// The first-byte test of every name field: 1 when the field is to be given up
// silently (first byte, as a signed byte, 32 or less) or the input ended with
// Esc.
int name_given_up(const char* name, int key);
// 1 when ".DBF" occurs in an upper-cased copy of name, starting only where a
// character starts.
int name_has_dbf(const char* name);
// 1 when the name is a full path (an absolute path on Linux).
int name_is_full_path(const char* name);
// Turn a table name into its memo name in place: the last character becomes
// "T" ("t" when it was a lower-case letter).  Returns the character replaced,
// for name_restore_table.
char name_to_memo(char* name);
void name_restore_table(char* name, char replaced);
// The memo name of a table name, as a copy (name_to_memo on any length).
std::string name_memo_of(const char* name);

// The input method named in the environment variable FEP.
#pragma once

// -1 until detected, then 0 to 6.
extern int fep_code;

// Find name in the environment entries ("name=value" each, ended by a null
// pointer) with the matching rules of the DOS environment block: the entry
// must begin with name exactly (case-sensitive) followed by "=" or a space;
// the value starts after the entry's first "=" and the spaces after it.  An
// entry that matches but has no "=" ends the search.  Returns the value or
// nullptr.
const char* env_lookup_in(const char* const* entries, const char* name);
// env_lookup_in over the process environment.
const char* env_lookup(const char* name);
// The code of the input method that FEP's value begins with (letters in any
// case): 6 ATOK5, 1 ATOK, 2 VJE, 3 NEC, 4 EGB, 5 MTTK, 0 anything else or no
// FEP.  Also stored in fep_code.
int fep_detect_in(const char* const* entries);
// fep_detect_in over the process environment.
int fep_detect();

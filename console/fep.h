// The input method named in the environment variable FEP.
#pragma once

// -1 until detected, then 0 to 6.
extern int fep_code;

// Find name in the process environment with the matching rules of the DOS
// environment block: the entry's name must equal name exactly and be followed
// by "=" or a space; spaces around the "=" are skipped.  Returns the value or
// nullptr.
const char* env_lookup(const char* name);
int fep_detect();

// The name typed into a job's name field: given up, or taken and checked in
// the fixed order every job uses.
#pragma once
#include "jobs/names.h"

// The first-byte test of every name field: 1 when the field is to be given up
// silently (first byte, as a signed byte, 32 or less) or the input ended with
// Esc.
int name_given_up(const char* name, int key);

// Take name, as line_input left it with the key that ended the input: 0 when
// the field is given up (no message), else 1 with the name ended at its last
// byte that is not a space (a space inside the name is part of it), keeping
// the case typed.
int maint_take_name(char* name, int key);

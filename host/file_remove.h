// Removing a file by name.
#pragma once

// Remove the file (not a directory) of that name; the name is given to the
// system as it stands, so it is meant for the programs' own ASCII names.
// Returns 0, or -1 when nothing was removed (no such file among others).
int host_file_remove(const char* name);

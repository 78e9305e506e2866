// The browser on the terminal.
#pragma once
#include "pelmo/browse/browse.h"

// Take the terminal (at least 80 x 24) and run the browser on st (opened)
// until the user quits.  Returns the exit status: PELMO_OK, or
// PELMO_FAILED with the reason on standard error when there is no terminal
// to take.
int browse_run(BrowseState* st);

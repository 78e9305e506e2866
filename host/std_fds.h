// The three standard descriptors of a program that starts with some closed.
#pragma once

// Open /dev/null on each of descriptors 0, 1 and 2 that is closed (0 for
// reading, 1 and 2 for writing), so that no file the program opens later can
// take one of those numbers and receive what is meant for the console.
// Call it first in main, before anything is opened.  Should /dev/null not
// open, the process ends at once with status 1: it cannot run safely.
void host_open_missing_std_fds();

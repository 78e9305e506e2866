// Forcing what was written to a file out to the disk.
#pragma once

// Make the data written so far to fd (a descriptor of the file layer, or any
// other) reach the disk before this returns, with what is needed to read it
// back (fdatasync).  0, or -1 when the system could not confirm it.
int host_file_sync(int fd);

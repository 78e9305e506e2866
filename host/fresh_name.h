// Fresh names for the files a program makes for a moment or builds before
// they get their names, one scheme for all of them: the caller's head, this
// process's id, a dash, a random number from the system's random source and
// the caller's tail (".OUT.csv." 4711 "-" 2718281828 ".part").  Why random: a
// name nobody can tell beforehand cannot be taken first by another user to
// keep the file from being made.  Paths are in the file layer's encoding.
#pragma once
#include <string>
#include <string_view>

// head, then the process id, "-" and a new random number, then tail.
std::string host_fresh_name(std::string_view head, std::string_view tail);

// Make a new file under a fresh name (host_fresh_name(head, tail)) for
// reading and writing, exclusively and never through a symbolic link, with
// the permission bits mode before the umask (host_file_create_new_mode): a
// name that exists is passed over for another, a few times at most.
// Returns the descriptor (of the file layer) with the name in *name, or -1
// (errno from the last try).
int host_file_create_fresh(std::string_view head, std::string_view tail, int mode, std::string* name);

// Where a program keeps its temporary files: $TMPDIR when it is set and not
// empty, else /tmp.
std::string host_temp_dir();

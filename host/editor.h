// Letting the user change a text in an editor of their choice: the text in a
// private temporary file, the editor run on it, the file read back.
#pragma once
#include <string>

// Make a new file readable and writable by the user alone in
// host_temp_dir(), named prefix, a fresh part (host/fresh_name.h) and
// suffix, holding bytes.  0 with its name in *name, or -1 with nothing left
// behind.
int host_temp_text(const char* prefix, const char* suffix, const std::string& bytes, std::string* name);

// The editor command: $VISUAL, else $EDITOR, else "vi" (an empty variable
// counts as unset).
std::string host_editor_command();

// Run the editor command on file through /bin/sh (so the variable may hold
// options, as "emacs -nw"), on this program's terminal, and wait for it.
// While it runs, SIGINT and SIGQUIT are ignored here (the editor gets them).
// Returns its exit status, 128 + the signal that ended it, or -1 when it
// could not be started.
int host_run_editor(const char* file);

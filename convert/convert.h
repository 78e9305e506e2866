// PELMOTXT: export the file records (3 to the last) of a Pelmora table into
// a new text file, one line per record, in the SDF, BLANK or DELIMITED
// layout, echoing each line on the console.
#pragma once

// Run the converter on its argument vector (program name, table name, output
// name, option word).  Every message goes to the console sink (host/
// console_out.h), which is flushed before the return: the echo and the
// success message to standard output, a failure message and the usage text
// shown with it to standard error.  "--help" or "--version" as the only
// argument shows the usage text or the program name and version on standard
// output instead.  Returns the exit status: 0 after a complete export that
// reached the file (or after --help or --version), else 1.
int cvt_run(int argc, char** argv);

// Switch the console colour: 7 normal, 12 red reverse, 15 cyan reverse.  Any
// other code writes nothing.
void cvt_color(int code);
// Beep, then show the usage text in the normal colour.
void cvt_usage();
// The seven lines of the usage text alone.
void cvt_usage_text();

// The two console writers: text at once, and the bell.
void cvt_puts(const char* sjis);
void cvt_beep();

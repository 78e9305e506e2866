// The two options that every program of the system answers on its own and
// then ends: --help and --version.
#pragma once

enum ProgramInfo { PROGRAM_INFO_NONE, PROGRAM_INFO_HELP, PROGRAM_INFO_VERSION };

// Which of the two the arguments ask for: "--help" or "--version" as the only
// argument; PROGRAM_INFO_NONE for anything else, which the program then takes
// as it always does.
int host_program_info(int argc, char** argv);
// "<program> <version>" and a line end on standard output, flushed.
void host_print_version(const char* program);

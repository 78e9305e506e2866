#include "host/file_remove.h"

#include <unistd.h>

int host_file_remove(const char* name) { return name && ::unlink(name) == 0 ? 0 : -1; }

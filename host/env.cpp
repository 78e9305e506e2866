#include "host/env.h"

#include <unistd.h>

const char* const* host_env_entries() { return environ; }

// The process environment.
#pragma once

// The entries of the process environment, "name=value" each, ended by a null
// pointer.
const char* const* host_env_entries();

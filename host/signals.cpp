#include "host/signals.h"

#include <csignal>

void host_ignore_break() { std::signal(SIGINT, SIG_IGN); }

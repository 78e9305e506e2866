#include "console/keys.h"
#include "host/console_out.h"

void beep() { host_bell(); }

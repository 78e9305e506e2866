// Signal dispositions the programs set for their whole run.
#pragma once

// Ignore the break signal (SIGINT, sent by Ctrl-C) from now on.
void host_ignore_break();

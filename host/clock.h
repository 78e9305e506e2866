// The clock a program times its own work with.
#pragma once

// Seconds from a monotonic clock (a test's own clock while one is set,
// fault_clock_set).
double host_seconds();

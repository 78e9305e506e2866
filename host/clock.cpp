#include "host/clock.h"

#include <time.h>

#include "host/fault.h"

double host_seconds() {
  double now = 0;
  if (fault_clock_read(&now)) return now;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

#include "host/file_status.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>

int host_file_status(const char* path, HostFileStatus* st) {
  struct stat s;
  if (::stat(path, &s) != 0) return -1;
  struct tm local{};
  time_t when = s.st_mtim.tv_sec;
  if (!localtime_r(&when, &local)) {
    errno = EOVERFLOW;
    return -1;
  }
  st->regular = S_ISREG(s.st_mode);
  st->directory = S_ISDIR(s.st_mode);
  st->size = static_cast<int64_t>(s.st_size);
  st->year = local.tm_year + 1900;
  st->month = local.tm_mon + 1;
  st->day = local.tm_mday;
  st->hour = local.tm_hour;
  st->minute = local.tm_min;
  st->second = local.tm_sec;
  return 0;
}

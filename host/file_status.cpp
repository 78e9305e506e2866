#include "host/file_status.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>

int host_file_status_of(bool regular, bool directory, int64_t size, int64_t mtime_seconds, HostFileStatus* st) {
  struct tm local {};
  const time_t when = static_cast<time_t>(mtime_seconds);
  if (!localtime_r(&when, &local)) {
    errno = EOVERFLOW;
    return -1;
  }
  st->regular = regular;
  st->directory = directory;
  st->size = size;
  st->year = local.tm_year + 1900;
  st->month = local.tm_mon + 1;
  st->day = local.tm_mday;
  st->hour = local.tm_hour;
  st->minute = local.tm_min;
  st->second = local.tm_sec;
  return 0;
}

int host_file_status(const char* path, HostFileStatus* st) {
  struct stat s;
  if (::stat(path, &s) != 0) return -1;
  return host_file_status_of(S_ISREG(s.st_mode), S_ISDIR(s.st_mode), static_cast<int64_t>(s.st_size), s.st_mtim.tv_sec,
                             st);
}

#include "host/file_sync.h"

#include <unistd.h>

#include "host/retry.h"

int host_file_sync(int fd) { return host_retry([&] { return ::fdatasync(fd); }); }

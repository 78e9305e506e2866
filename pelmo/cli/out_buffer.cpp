/*
 * Gathers bytes and writes them to a file or a standard stream until a write fails.
 */
#include "pelmo/cli/out_buffer.h"

#include <cerrno>

#include "host/file.h"
#include "host/std_fds.h"

void out_begin(OutBuffer* o, int fd, bool stream) {
  o->fd = fd;
  o->stream = stream;
  o->failed = false;
  o->error = 0;
  o->bytes.clear();
  o->bytes.reserve(OUT_FLUSH_AT + (OUT_FLUSH_AT >> 2));
}

bool out_flush(OutBuffer* o) {
  if (!o->failed && !o->bytes.empty()) {
    const long n = static_cast<long>(o->bytes.size());
    const long done =
        o->stream ? host_stream_write(o->fd, o->bytes.data(), n) : host_file_write(o->fd, o->bytes.data(), n);
    if (done != n) {
      o->failed = true;
      o->error = errno;
    }
  }
  // Emptied after a failure too, so a caller that goes on appending does not fill the memory.
  o->bytes.clear();
  return !o->failed;
}

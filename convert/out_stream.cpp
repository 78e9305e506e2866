#include "convert/out_stream.h"

#include <cstring>

#include "host/file.h"

int out_create_new(OutStream* s, const char* path) {
  s->fd = host_file_create_new(path);
  s->error = 0;
  s->used = 0;
  return s->fd < 0 ? -1 : 0;
}

int out_flush(OutStream* s) {
  if (s->fd < 0) return -1;
  if (s->used > 0 && !s->error) {
    long n = static_cast<long>(s->used);
    if (host_file_write(s->fd, s->buf, n) != n) s->error = 1;
  }
  s->used = 0;
  return s->error ? -1 : 0;
}

void out_putc(OutStream* s, char c) {
  if (s->fd < 0 || s->error) return;
  // Why: room for two bytes, so CR and LF never straddle a flush.
  if (s->used + 2 > OUT_STREAM_BUFFER && out_flush(s) != 0) return;
  if (c == '\n') s->buf[s->used++] = '\r';
  s->buf[s->used++] = c;
}

void out_write(OutStream* s, const char* data, size_t n) {
  // Copy the runs between line feeds whole; each line feed goes by out_putc.
  while (n > 0 && s->fd >= 0 && !s->error) {
    const char* lf = static_cast<const char*>(std::memchr(data, '\n', n));
    size_t run = lf ? static_cast<size_t>(lf - data) : n;
    while (run > 0) {
      if (s->used == OUT_STREAM_BUFFER && out_flush(s) != 0) return;
      size_t room = OUT_STREAM_BUFFER - s->used;
      size_t part = run < room ? run : room;
      std::memcpy(s->buf + s->used, data, part);
      s->used += part;
      data += part;
      n -= part;
      run -= part;
    }
    if (lf) {
      out_putc(s, '\n');
      data += 1;
      n -= 1;
    }
  }
}

int out_error(const OutStream* s) { return s->error; }

int out_close(OutStream* s) {
  if (s->fd < 0) return -1;
  out_flush(s);
  if (host_file_close(s->fd) != 0) s->error = 1;
  s->fd = -1;
  return s->error ? -1 : 0;
}

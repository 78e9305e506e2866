// Buffered output to one descriptor: a file of the file layer or a standard
// stream.  Bytes gather in memory and go out in large writes; the first
// failed write stops all later ones and is remembered.
#pragma once
#include <cstddef>
#include <string>

struct OutBuffer {
  int fd = -1;
  bool stream = false;  // a standard descriptor, not one of the file layer
  bool failed = false;
  int error = 0;      // errno of the failed write, or 0
  std::string bytes;  // not yet written
};

constexpr size_t OUT_FLUSH_AT = 1 << 20;

void out_begin(OutBuffer* o, int fd, bool stream);
// Write what is gathered.  False once any write has failed (error then
// holds the reason).
bool out_flush(OutBuffer* o);
// Flush when enough has gathered.
inline void out_maybe_flush(OutBuffer* o) {
  if (o->bytes.size() >= OUT_FLUSH_AT) out_flush(o);
}

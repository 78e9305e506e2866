// The converter's output file: a new file written through a buffer in DOS
// text mode (every line-feed byte reaches the file as CR LF), with an error
// indicator that stays set once any write of the buffer has failed.
#pragma once
#include <cstddef>

constexpr size_t OUT_STREAM_BUFFER = 262144;

struct OutStream {
  int fd;       // descriptor, or -1 when not open
  int error;    // 1 once a write, flush or close has failed
  size_t used;  // bytes waiting in buf
  char buf[OUT_STREAM_BUFFER];
};

// Create path as a new file (never an existing one: the create is exclusive,
// so a file of that name, even one that appeared a moment ago, is left as it
// is).  Returns 0 with the stream open, or -1 with it closed.
int out_create_new(OutStream* s, const char* path);
// Queue n bytes, each 0Ah as 0Dh 0Ah.  After an error nothing more is
// written: the bytes are dropped, so the file never holds data past a gap.
void out_write(OutStream* s, const char* data, size_t n);
void out_putc(OutStream* s, char c);
// Write everything buffered.  Returns 0, or -1 (and sets the indicator) when
// the file did not take it all.
int out_flush(OutStream* s);
int out_error(const OutStream* s);
// Lines written in place: the free part of the buffer (out_room bytes from
// out_tail), and out_took to queue n bytes written there as they stand (no
// line-feed expansion).  Pre for out_took: n <= out_room.
inline size_t out_room(const OutStream* s) { return OUT_STREAM_BUFFER - s->used; }
inline char* out_tail(OutStream* s) { return s->buf + s->used; }
inline void out_took(OutStream* s, size_t n) { s->used += n; }
// Flush and close.  Returns 0 only when every byte ever queued reached the
// file and the close succeeded; the stream is closed either way.
int out_close(OutStream* s);

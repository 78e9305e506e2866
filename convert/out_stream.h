// The converter's output file: a new file written through a buffer in DOS
// text mode (every line-feed byte reaches the file as CR LF), with an error
// indicator that stays set once any write of the buffer has failed.
#pragma once
#include <cstddef>

constexpr size_t OUT_STREAM_BUFFER = 32768;

struct OutStream {
  int fd;        // descriptor, or -1 when not open
  int error;     // 1 once a write, flush or close has failed
  size_t used;   // bytes waiting in buf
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
// Flush and close.  Returns 0 only when every byte ever queued reached the
// file and the close succeeded; the stream is closed either way.
int out_close(OutStream* s);

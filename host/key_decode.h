// Turning the bytes a terminal sends into PC-9801 keys: escape sequences of
// the cursor, editing and function keys (CSI and SS3 forms, xterm modifier
// parameters, the rxvt and Linux-console variants), UTF-8 text as Shift-JIS
// characters, control bytes as they are.  A pure function with bounded
// look-ahead; the terminal layer owns the waiting.
#pragma once
#include "host/terminal.h"

enum KeyDecodeStatus {
  KEYDEC_KEY,   // a key was decoded from the first `used` bytes
  KEYDEC_MORE,  // the bytes so far begin a key: wait for more (nothing used)
  KEYDEC_SKIP,  // the first `used` bytes mean no key and are thrown away
};

struct KeyDecodeResult {
  KeyDecodeStatus status;
  int used;
};

// The longest sequence that is waited for; longer unknown runs are dropped.
constexpr int KEYDEC_MAX_SEQUENCE = 16;

// Decode the key at the front of bytes[0..len).  no_more != 0 says that no
// further byte is coming soon (the ESC wait has passed): a lone ESC is then
// the ESC key and an unfinished sequence is dropped, so KEYDEC_MORE is never
// returned.  len 0 gives KEYDEC_MORE.  *out is filled only for KEYDEC_KEY.
//
// 7Fh (what Backspace sends on most terminals) is delivered as BS, 08h.
KeyDecodeResult key_decode(const unsigned char* bytes, int len, int no_more, TermKey* out);

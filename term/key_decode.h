// Turning the bytes a terminal sends into PC-9801 keys: escape sequences of
// the cursor, editing and function keys (CSI and SS3 forms, xterm modifier
// parameters, the rxvt and Linux-console variants), UTF-8 text as Shift-JIS
// characters (a character that Shift-JIS cannot hold as a key of kind
// TERMKEY_UNMAPPED, with its bytes in raw), control bytes as they are.
// Everything else a terminal sends is
// consumed whole and gives no key: Alt+key (ESC and a key in one burst; the
// PC-9801 has no such key), control sequences of any length, OSC, DCS, SOS,
// PM and APC strings up to BEL or ST, mouse reports, focus events and the
// bracketed-paste markers (the pasted text itself is typed).  A pure function
// of the bytes and a small state with bounded look-ahead; the terminal layer
// owns the waiting.
#pragma once
#include "term/terminal.h"

enum KeyDecodeStatus {
  KEYDEC_KEY,   // a key was decoded from the first `used` bytes
  KEYDEC_MORE,  // the bytes so far begin a key: wait for more (nothing used)
  KEYDEC_SKIP,  // the first `used` bytes mean no key and are thrown away
};

struct KeyDecodeResult {
  KeyDecodeStatus status;
  int used;
};

// What earlier bytes left open: a sequence too long to wait for whole, whose
// rest the next bytes continue and which is thrown away up to its end.
enum KeyDecodeOpen {
  KEYOPEN_NONE,
  KEYOPEN_CSI,     // a control sequence (CSI or SS3 form): up to its final byte
  KEYOPEN_STRING,  // an OSC, DCS, SOS, PM or APC string: up to BEL or ST
};

struct KeyDecoder {
  KeyDecodeOpen open;  // KEYOPEN_NONE at the start
};

// The longest sequence that is waited for whole; a longer one is thrown away
// as its bytes come.
constexpr int KEYDEC_MAX_SEQUENCE = 16;

// Decode the key at the front of bytes[0..len), after what *state says the
// bytes before left open (and update it).  no_more != 0 says that no further
// byte is coming soon (the ESC wait has passed): a lone ESC is then the ESC
// key and an unfinished sequence is dropped, so KEYDEC_MORE is never
// returned.  len 0 gives KEYDEC_MORE.  *out is filled only for KEYDEC_KEY.
// A SKIP or KEY result always uses at least one byte.
//
// 7Fh (what Backspace sends on most terminals) is delivered as BS, 08h.
KeyDecodeResult key_decode(KeyDecoder* state, const unsigned char* bytes, int len, int no_more, TermKey* out);

// No byte has come for the ESC wait: a sequence or string left open is over
// (a terminal sends one in a burst), so the bytes that come next are keys.
void key_decode_pause(KeyDecoder* state);

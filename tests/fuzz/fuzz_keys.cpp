// Fuzz target: the key decoder on arbitrary terminal bytes, read in chunks
// of a size the input chooses, as the terminal layer reads them.  Checks
// what the terminal layer relies on: every result uses between 1 and all of
// the bytes, a wait for more happens only on no more bytes than the longest
// sequence and never once no more bytes come, and the keys do not depend on
// how the bytes were split into reads.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "term/key_decode.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The keys of bytes read `chunk` at a time (0: all at once), each key as its
// kind, its bytes and its modifiers.
std::string decode(const uint8_t* data, size_t size, size_t chunk) {
  std::string keys, buffer;
  KeyDecoder state{};
  size_t fed = 0;
  auto feed = [&] {
    size_t n = chunk == 0 || chunk > size - fed ? size - fed : chunk;
    buffer.append(reinterpret_cast<const char*>(data + fed), n);
    fed += n;
  };
  feed();
  while (!buffer.empty() || fed < size) {
    if (buffer.empty()) {
      feed();
      continue;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
    int len = static_cast<int>(buffer.size());
    int no_more = fed == size;
    TermKey k{};
    KeyDecodeResult r = key_decode(&state, p, len, 0, &k);
    if (r.status == KEYDEC_MORE) {
      check(r.used == 0 && len <= KEYDEC_MAX_SEQUENCE);
      if (!no_more) {
        feed();
        continue;
      }
      r = key_decode(&state, p, len, 1, &k);
      check(r.status != KEYDEC_MORE);
    }
    check(r.used >= 1 && r.used <= len);
    if (r.status == KEYDEC_KEY) {
      check(k.raw_len >= 0 && k.raw_len <= static_cast<int>(sizeof k.raw));
      if (k.kind == TERMKEY_TEXT) {
        check(k.text_len == 1 || k.text_len == 2);
        keys += 'T';
        keys.append(reinterpret_cast<const char*>(k.text), static_cast<size_t>(k.text_len));
      } else {
        keys += 'S';
        keys += static_cast<char>(k.key_byte);
      }
      keys += static_cast<char>('0' + k.shift * 2 + k.ctrl);
    }
    buffer.erase(0, static_cast<size_t>(r.used));
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t chunk = 1 + data[0] % 64;
  std::string whole = decode(data + 1, size - 1, 0);
  check(decode(data + 1, size - 1, chunk) == whole);
  check(decode(data + 1, size - 1, 1) == whole);
  return 0;
}

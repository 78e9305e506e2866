#include "pelmo/import/import_encoding.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/charset.h"
#include "host/file.h"
#include "pelmo/import/import_input.h"

namespace {

// The Shift-JIS bytes read at once: their UTF-8 form takes at most three
// bytes for each of them ("?" for one CP932 cannot map, which is refused).
constexpr size_t RAW_CHUNK = 1 << 17;
// The start of a file looked at for its character set.
constexpr long SNIFF = 1 << 16;

long count_of(const char* p, size_t n, char c) { return static_cast<long>(std::count(p, p + n, c)); }

// True when the n bytes read as UTF-8: every sequence whole (one cut by
// the end of the sample aside), or at least one character of more than one
// byte among them (a UTF-8 file with a bad sequence, which the rows' checks
// name where it is).
bool is_utf8(const unsigned char* s, size_t n) {
  size_t i = 0;
  bool bad = false, any = false;
  while (i < n) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t len = utf8_decode(s + i, n - i, &cp);
    if (len == 0) {
      if (!(n - i < 4 && utf8_sequence_length(s[i]) > static_cast<int>(n - i))) bad = true;
      ++i;
      continue;
    }
    any = true;
    i += len;
  }
  return !bad || any;
}

}  // namespace

long import_cp932_read(ImportInput* in, char* out, size_t room) {
  std::vector<char>& raw = in->raw;
  raw.resize(RAW_CHUNK + 1);
  size_t have = 0;
  if (in->held_lead >= 0) raw[have++] = static_cast<char>(in->held_lead);
  in->held_lead = -1;
  const long got = host_file_read(in->fd, raw.data() + have, static_cast<long>(std::min(RAW_CHUNK, room / 8)));
  if (got < 0) {
    in->error = "a read of the input failed";
    return -1;
  }
  have += static_cast<size_t>(got);
  if (have == 0) return 0;
  size_t used = 0;
  // Why the last lead byte is held when more may come: its second byte is
  // in the next read.
  const size_t n = sjis_to_utf8_into(raw.data(), have, out, got > 0, &used);
  if (used < have) in->held_lead = static_cast<unsigned char>(raw[used]);
  if (got == 0 && used < have) {
    in->error = "it ends in half a Shift-JIS character";
    return -1;
  }
  // A byte CP932 cannot map comes out as "?": one more of them than the
  // input holds is such a byte.
  if (count_of(out, n, '?') > count_of(raw.data(), used, '?')) {
    for (size_t i = 0; i < used; ++i) {
      const bool lead = (static_cast<unsigned char>(raw[i]) >= 0x81 && static_cast<unsigned char>(raw[i]) <= 0x9F) ||
                        static_cast<unsigned char>(raw[i]) >= 0xE0;
      const size_t width = lead && i + 1 < used ? 2 : 1;
      char one[16];
      const size_t m = sjis_to_utf8_into(raw.data() + i, width, one);
      if (count_of(one, m, '?') > count_of(raw.data() + i, width, '?')) {
        char where[64];
        std::snprintf(where, sizeof where, "byte %lld (%02Xh) is no Shift-JIS character",
                      static_cast<long long>(in->raw_consumed + static_cast<int64_t>(i) + 1),
                      static_cast<unsigned>(static_cast<unsigned char>(raw[i])));
        in->error = where;
        return -1;
      }
      i += width - 1;
    }
  }
  in->raw_consumed += static_cast<int64_t>(used);
  return static_cast<long>(n);
}

std::string import_not_utf8(int fd) {
  std::vector<unsigned char> start(static_cast<size_t>(SNIFF));
  const long got = host_file_pread(fd, start.data(), SNIFF, 0);
  if (got <= 0) return "";
  const size_t n = static_cast<size_t>(got);
  if (is_utf8(start.data(), n)) return "";
  std::vector<char> out(n * 8 + 8);
  const char* raw = reinterpret_cast<const char*>(start.data());
  size_t used = 0;
  const size_t m = sjis_to_utf8_into(raw, n, out.data(), got == SNIFF, &used);
  if (count_of(out.data(), m, '?') == count_of(raw, used, '?'))
    return "the file is not UTF-8; it reads as Shift-JIS: give --encoding cp932";
  return "";
}

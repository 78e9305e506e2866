#include "pelmo/read/text_match.h"

#include <cstring>

#include "host/sjis_lead.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

inline bool lead(unsigned char b) { return sjis_lead_byte(b); }

inline bool ascii_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// True when s[p] starts a character, characters counted from s[0].  Why the
// look back is enough: see sjis_pair_starts_at; the bytes of lead range
// right before p pair up from the first of them, so p starts a character
// exactly when their count is even.
inline bool char_starts_at(const unsigned char* s, size_t p) {
  size_t k = 0;
  while (k < p && lead(s[p - 1 - k])) ++k;
  return k % 2 == 0;
}

// The code of one character for the matching with fold_width: an ASCII
// letter in lower case, a full-width letter or digit as its ASCII form (the
// letter in lower case), any other single byte as itself, any other pair as
// 10000h plus its two bytes.  A lead byte that ends the text has a code no
// word holds.
inline uint32_t char_code(const unsigned char* s, size_t i, size_t n, size_t* width) {
  const unsigned char c = s[i];
  if (!lead(c)) {
    *width = 1;
    return ascii_letter(c) ? (c | 0x20u) : c;
  }
  if (i + 1 >= n) {
    *width = 1;
    return 0x20000u | c;
  }
  *width = 2;
  const unsigned pair = (static_cast<unsigned>(c) << 8) | s[i + 1];
  if (pair >= 0x824F && pair <= 0x8258) return '0' + (pair - 0x824F);  // ０-９
  if (pair >= 0x8260 && pair <= 0x8279) return 'a' + (pair - 0x8260);  // Ａ-Ｚ
  if (pair >= 0x8281 && pair <= 0x829A) return 'a' + (pair - 0x8281);  // ａ-ｚ
  return 0x10000u | pair;
}

// The word's codes match the characters from s[i] on; *end gets the offset
// after them.
bool codes_match_at(const TextMatcher& m, const unsigned char* s, size_t i, size_t n, size_t* end) {
  for (uint32_t want : m.codes) {
    if (i >= n) return false;
    size_t width = 0;
    if (char_code(s, i, n, &width) != want) return false;
    i += width;
  }
  *end = i;
  return true;
}

size_t find_folding_width(const TextMatcher& m, const unsigned char* s, size_t n, size_t from, size_t* end) {
  size_t i = 0;
  while (i < n) {
    if (i >= from && codes_match_at(m, s, i, n, end)) return i;
    i += lead(s[i]) && i + 1 < n ? 2 : 1;
  }
  return TEXT_NO_MATCH;
}

// The word's bytes stand at s (n bytes of the word, letters without case).
inline bool bytes_match_at(const TextMatcher& m, const unsigned char* s) {
  const size_t n = m.bytes.size();
  const unsigned char* want = reinterpret_cast<const unsigned char*>(m.bytes.data());
  for (size_t j = 0; j < n; ++j)
    if ((s[j] | m.fold[j]) != want[j]) return false;
  return true;
}

}  // namespace

bool text_has_cut_char(const std::string& word) {
  size_t i = 0;
  while (i < word.size()) {
    if (lead(static_cast<unsigned char>(word[i]))) {
      if (i + 1 >= word.size()) return true;
      i += 2;
    } else {
      ++i;
    }
  }
  return false;
}

void text_matcher_init(TextMatcher* m, const std::string& word, bool fold_width) {
  m->bytes = word;
  m->fold.assign(word.size(), 0);
  m->fold_width = fold_width;
  m->codes.clear();
#if defined(__x86_64__)
  m->wide = __builtin_cpu_supports("avx2");
#endif
  const unsigned char* s = reinterpret_cast<const unsigned char*>(word.data());
  for (size_t i = 0; i < word.size();) {
    size_t width = 0;
    m->codes.push_back(char_code(s, i, word.size(), &width));
    if (width == 1 && ascii_letter(s[i])) {
      m->fold[i] = 0x20;
      m->bytes[i] = static_cast<char>(s[i] | 0x20);
    }
    i += width;
  }
}

namespace {

// The first match from offset p on, tested 64 offsets at a time: the
// offsets that hold the word's first two bytes (letters without case) are
// the candidates, checked one by one.  Stops where fewer than 65 bytes are
// left (*stop: the offset to go on from, one by one).
#if defined(__x86_64__)
// The candidates among the 64 offsets from p on, as bits.  Reads s[p, p + 65).
__attribute__((target("avx2"))) inline uint64_t candidates_wide(const unsigned char* s, size_t p, __m256i a, __m256i fa,
                                                                __m256i b, __m256i fb) {
  const __m256i h0 = _mm256_and_si256(
      _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p)), fa), a),
      _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p + 1)), fb), b));
  const __m256i h1 = _mm256_and_si256(
      _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p + 32)), fa), a),
      _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p + 33)), fb), b));
  const __m256i any = _mm256_or_si256(h0, h1);
  if (_mm256_testz_si256(any, any)) return 0;
  return static_cast<uint32_t>(_mm256_movemask_epi8(h0)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(h1))) << 32;
}

__attribute__((target("avx2"))) size_t find_wide(const TextMatcher& m, const unsigned char* s, size_t p, size_t n,
                                                 size_t last, size_t* stop, size_t* end) {
  const size_t len = m.bytes.size();
  const __m256i a = _mm256_set1_epi8(static_cast<char>(m.bytes[0])),
                fa = _mm256_set1_epi8(static_cast<char>(m.fold[0]));
  const __m256i b = _mm256_set1_epi8(static_cast<char>(len > 1 ? m.bytes[1] : 0xFF));
  const __m256i fb = _mm256_set1_epi8(static_cast<char>(len > 1 ? m.fold[1] : 0xFF));
  *stop = p;
  if (n < 65) return TEXT_NO_MATCH;
  for (;;) {
    // The last group of 64 ends where the text does, its offsets before p
    // left out.
    const bool final = p + 65 > n;
    const size_t base = final ? n - 65 : p;
    uint64_t bits = candidates_wide(s, base, a, fa, b, fb);
    if (final) bits &= p - base >= 64 ? 0 : ~uint64_t{0} << (p - base);
    while (bits) {
      const size_t q = base + static_cast<size_t>(__builtin_ctzll(bits));
      bits &= bits - 1;
      if (q > last) break;
      if (bytes_match_at(m, s + q) && char_starts_at(s, q)) return *end = q + len, q;
    }
    if (final) {
      *stop = p > n - 1 ? p : n - 1;  // the group reaches offset n - 2
      return TEXT_NO_MATCH;
    }
    p += 64;
    if (p > last) {
      *stop = p;
      return TEXT_NO_MATCH;
    }
  }
}

// find_wide for text_find_marked: the bytes equal to mark are candidates as
// well, and the first one ends the search.  *ends: that mark's offset, or n.
__attribute__((target("avx2"))) size_t find_wide_marked(const TextMatcher& m, const unsigned char* s, size_t n,
                                                        unsigned char mark, size_t* ends, size_t* end) {
  const size_t len = m.bytes.size();
  const __m256i a = _mm256_set1_epi8(static_cast<char>(m.bytes[0])),
                fa = _mm256_set1_epi8(static_cast<char>(m.fold[0]));
  const __m256i b = _mm256_set1_epi8(static_cast<char>(len > 1 ? m.bytes[1] : 0xFF));
  const __m256i fb = _mm256_set1_epi8(static_cast<char>(len > 1 ? m.fold[1] : 0xFF));
  const __m256i k = _mm256_set1_epi8(static_cast<char>(mark));
  size_t p = 0;
  for (; p + 65 <= n; p += 64) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p + 32));
    const __m256i h0 = _mm256_or_si256(
        _mm256_and_si256(
            _mm256_cmpeq_epi8(_mm256_or_si256(v0, fa), a),
            _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p + 1)), fb), b)),
        _mm256_cmpeq_epi8(v0, k));
    const __m256i h1 = _mm256_or_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(v1, fa), a),
                         _mm256_cmpeq_epi8(
                             _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p + 33)), fb), b)),
        _mm256_cmpeq_epi8(v1, k));
    const __m256i any = _mm256_or_si256(h0, h1);
    if (_mm256_testz_si256(any, any)) continue;
    uint64_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(h0)) |
                    static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(h1))) << 32;
    while (bits) {
      const size_t q = p + static_cast<size_t>(__builtin_ctzll(bits));
      bits &= bits - 1;
      if (s[q] == mark) {
        *ends = q;
        return TEXT_NO_MATCH;
      }
      if (q + len <= n && bytes_match_at(m, s + q) && char_starts_at(s, q)) return *end = q + len, q;
    }
  }
  // The last bytes one by one.
  for (; p < n; ++p) {
    if (s[p] == mark) {
      *ends = p;
      return TEXT_NO_MATCH;
    }
    if ((s[p] | m.fold[0]) == static_cast<unsigned char>(m.bytes[0]) && p + len <= n && bytes_match_at(m, s + p) &&
        char_starts_at(s, p))
      return *end = p + len, p;
  }
  *ends = n;
  return TEXT_NO_MATCH;
}
#endif

// The same with 16-byte vectors of the compiler, for any machine.
size_t find_narrow(const TextMatcher& m, const unsigned char* s, size_t p, size_t n, size_t last, size_t* stop,
                   size_t* end) {
  const size_t len = m.bytes.size();
  typedef unsigned char Bytes __attribute__((vector_size(16)));
  const unsigned char a = static_cast<unsigned char>(m.bytes[0]), fa = m.fold[0];
  const unsigned char b = len > 1 ? static_cast<unsigned char>(m.bytes[1]) : 0xFF;
  const unsigned char fb = len > 1 ? m.fold[1] : 0xFF;
  const Bytes va = Bytes{} + a, vfa = Bytes{} + fa, vb = Bytes{} + b, vfb = Bytes{} + fb;
  for (; p + 17 <= n && p <= last; p += 16) {
    Bytes v0, v1;
    std::memcpy(&v0, s + p, 16);
    std::memcpy(&v1, s + p + 1, 16);
    const Bytes hit = reinterpret_cast<Bytes>(((v0 | vfa) == va) & ((v1 | vfb) == vb));
    uint64_t halves[2];
    std::memcpy(halves, &hit, 16);
    if ((halves[0] | halves[1]) == 0) continue;
    for (size_t q = p; q < p + 16 && q <= last; ++q)
      if (bytes_match_at(m, s + q) && char_starts_at(s, q)) return *end = q + len, q;
  }
  *stop = p;
  return TEXT_NO_MATCH;
}

}  // namespace

size_t text_find(const TextMatcher& m, const char* text, size_t n, size_t from, size_t* end) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  const size_t len = m.bytes.size();
  size_t ignored = 0;
  if (!end) end = &ignored;
  // With fold_width a word can match fewer bytes than it has (Ａ as A).
  if (m.fold_width) return len == 0 || from >= n ? TEXT_NO_MATCH : find_folding_width(m, s, n, from, end);
  if (len == 0 || n < len || from > n - len) return TEXT_NO_MATCH;
  const size_t last = n - len;  // the last offset where a match can start
  // Candidates are the offsets where the word's first two bytes stand (its
  // first byte alone for a one-byte word: every byte passes the second
  // test), many offsets at a time; the rest one by one.
  size_t p = from;
#if defined(__x86_64__)
  const size_t at = m.wide ? find_wide(m, s, p, n, last, &p, end) : find_narrow(m, s, p, n, last, &p, end);
#else
  const size_t at = find_narrow(m, s, p, n, last, &p, end);
#endif
  if (at != TEXT_NO_MATCH) return at;
  const unsigned char a = static_cast<unsigned char>(m.bytes[0]), fa = m.fold[0];
  for (; p <= last; ++p)
    if ((s[p] | fa) == a && bytes_match_at(m, s + p) && char_starts_at(s, p)) return *end = p + len, p;
  return TEXT_NO_MATCH;
}

size_t text_find_marked(const TextMatcher& m, const char* text, size_t n, char mark, size_t* ends, size_t* end) {
  size_t ignored = 0;
  if (!end) end = &ignored;
#if defined(__x86_64__)
  if (m.wide && !m.fold_width && !m.bytes.empty())
    return find_wide_marked(m, reinterpret_cast<const unsigned char*>(text), n, static_cast<unsigned char>(mark), ends,
                            end);
#endif
  const void* at = std::memchr(text, mark, n);
  *ends = at ? static_cast<size_t>(static_cast<const char*>(at) - text) : n;
  return text_find(m, text, *ends, 0, end);
}

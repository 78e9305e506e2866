// Conversion between Shift-JIS (CP932) and the terminal's or file system's
// character set.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// 1 when the locale's codeset (LC_CTYPE, as set by setlocale) is a Shift-JIS
// codeset (SHIFT_JIS, SJIS, CP932, ...); then Shift-JIS bytes pass unchanged.
bool host_locale_is_sjis();

// Convert Shift-JIS bytes to UTF-8.  A byte pair or byte that CP932 cannot map
// becomes "?" per byte, so the result is always complete.  Control bytes and
// ASCII pass unchanged.
// Each character is looked up in a table that is filled from iconv the
// first time a character of its lead byte (or a single byte from 80h up)
// comes by, so the result is what one iconv call per character gives.
// Every Shift-JIS to UTF-8 conversion of the programs goes through that one
// table.
std::string sjis_to_utf8(const char* s, size_t n);
// The same conversion into out, which has room for n * SJIS_UTF8_GROWTH
// bytes.  Returns the bytes written.  With hold_lead, a lead byte that ends
// the input (its second byte still to come) is left unconverted; *used
// receives the input bytes converted.
constexpr size_t SJIS_UTF8_GROWTH = 7;
size_t sjis_to_utf8_into(const char* s, size_t n, char* out, bool hold_lead = false, size_t* used = nullptr);
// The same conversion (no lead byte held), which also tells whether the
// UTF-8 form converts back to exactly these bytes: *exact receives what
// sjis_exact_run(s, n) gives.  Why one pass: each character's table entry
// carries that fact, so the conversion gathers it for free, and only a text
// that does not come back is looked at again to find where.
size_t sjis_to_utf8_checked(const char* s, size_t n, char* out, size_t* exact);
// Convert UTF-8 text to Shift-JIS (CP932).  Returns false when some character
// has no Shift-JIS form (out then holds nothing useful).
bool utf8_to_sjis(const char* s, size_t n, std::string* out);
// Convert Shift-JIS bytes to the locale's codeset (unchanged when that is
// Shift-JIS).  Returns false when conversion fails.
bool sjis_to_locale(const char* s, size_t n, std::string* out);
// Convert locale-codeset text to Shift-JIS (unchanged when the locale is
// Shift-JIS).  Returns false when some character has no Shift-JIS form.
bool locale_to_sjis(const char* s, size_t n, std::string* out);

// Which of two Shift-JIS codes of one character new text takes.  CP932's
// own: the IBM extensions at FA40h-FC4Bh (髙 FBFCh, ⅰ FA40h), NEC row 13
// (8740h-879Ch) where IBM and NEC share one (Ⅰ 8754h, ㈱ 878Ah).  NEC: the
// forms a PC-9801 reads, the NEC-selected IBM extensions at ED40h-EEFCh
// (髙 EEE0h, ⅰ EEEFh) and NEC row 13, so that no byte pair from FAh up is
// written.  Either converts back to the same character.
enum SjisForms { SJIS_FORMS_CP932 = 0, SJIS_FORMS_NEC = 1 };

// The Shift-JIS form of one Unicode code point, as iconv's CP932 gives it
// (or the NEC form of it): 1 or 2 bytes into out, or 0 when the code point
// has none.  ASCII is itself.  The table behind it is filled once, the
// first time a code point from 80h up is asked for.
int sjis_of_code_point(uint32_t cp, unsigned char out[2], int forms = SJIS_FORMS_CP932);
// The table behind it, for loops that convert many characters: entry cp (a
// code point below 10000h) is 0 for none, below 100h a single byte, else
// lead byte * 256 + second byte.  ASCII entries are 0 too (ASCII is itself).
// The NEC table is CP932's with each character that CP932 writes from FAh
// up given its code in rows EDh, EEh or 87h, as iconv reads those back.
const uint16_t* sjis_forms(int forms = SJIS_FORMS_CP932);
// The character that the Shift-JIS form of each code point reads back as,
// for loops over many characters: entry cp (below 10000h) is cp itself for
// almost every character, another code point for the few that Shift-JIS
// holds only as another one (a wave dash 〜 U+301C reads back as the
// full-width tilde ～ U+FF5E, a minus sign − U+2212 as the full-width
// hyphen-minus － U+FF0D, a yen sign ¥ as a backslash), and 0 for a code
// point without a form.  Both choices of form read back alike.  The table
// is filled once, when first asked for.
const uint16_t* sjis_read_back();
// The length of the run of Shift-JIS bytes from s[0] whose UTF-8 form
// (sjis_to_utf8) converts back to exactly those bytes; n when all of them
// do.  A character CP932 cannot map, a second form of a character (an NEC
// or IBM code that another code maps to the same character, which is the
// form that comes back) and a lead byte that ends the text stop the run.
size_t sjis_exact_run(const char* s, size_t n);

// The UTF-8 form of code point cp (below 110000h) into out, which has room
// for four bytes.  Returns its length, 1 to 4.
int utf8_encode(uint32_t cp, char* out);
// Append the UTF-8 form of code point cp (below 110000h) to out.
void utf8_append(uint32_t cp, std::string* out);

// The length of the UTF-8 sequence that byte b begins: 1 for ASCII; 2, 3 or
// 4 for a lead byte (C2h to DFh, E0h to EFh, F0h to F4h); 0 for a byte that
// begins none (a continuation byte, C0h, C1h, F5h to FFh).
constexpr int utf8_sequence_length(unsigned char b) {
  return b < 0x80 ? 1 : b < 0xC2 ? 0 : b <= 0xDF ? 2 : b <= 0xEF ? 3 : b <= 0xF4 ? 4 : 0;
}
// The code point of the UTF-8 character at s (n bytes left, n > 0) into *cp;
// returns its length, or 0 when the bytes from s are no complete, shortest
// form of a code point (a cut sequence, a stray continuation byte, an
// overlong form, a surrogate, a value past U+10FFFF).  Inline: the loops
// that check every character of an import call it.
inline __attribute__((always_inline)) size_t utf8_decode(const unsigned char* s, size_t n, uint32_t* cp) {
  const unsigned char b = s[0];
  size_t len;
  uint32_t v, least;
  if (b < 0x80) {
    *cp = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    len = 2, v = b & 0x1Fu, least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, v = b & 0x0Fu, least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, v = b & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((s[k] & 0xC0) != 0x80) return 0;
    v = v << 6 | (s[k] & 0x3Fu);
  }
  if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return len;
}

// s without the spaces and ideographic spaces (U+3000) at either end.
std::string utf8_trim_blanks(const std::string& s);

// One Shift-JIS character (1 or 2 bytes) to UTF-8; empty when CP932 has no
// mapping for it.
std::string sjis_char_to_utf8(unsigned lead, unsigned second);

// The two directions of the one mapping between a double-byte Shift-JIS
// code and the row and cell of JIS X 0208 (jis1 and jis2, each 21h to
// 7Eh): each lead byte (81h to 9Fh, then E0h to EFh) takes two rows, its
// second bytes 40h to 9Eh (7Fh left out) the cells of the odd row, 9Fh to
// FCh those of the even one.  Every code of one side is that of exactly one
// code of the other.
//
// The JIS row and cell of a Shift-JIS lead and second byte.  Other bytes
// (a lead byte 80h or from F0h up, a second byte out of range) give what the
// same sums give, each cut to 8 bits: the screen model stores them so.
constexpr void sjis_to_jis(unsigned lead, unsigned second, unsigned* jis1, unsigned* jis2) {
  unsigned s = (second & 0xFF) - 0x1F;
  if (s >= 0x61) s -= 1;
  unsigned l = (lead & 0xFF) - 0x81;
  if (l >= 0x1F) l -= 0x40;
  l *= 2;
  if (s >= 0x7F) {
    l += 1;
    s -= 0x5E;
  }
  *jis1 = (l + 0x21) & 0xFF;
  *jis2 = s & 0xFF;
}
// The Shift-JIS lead and second byte of a JIS row and cell (both 21h to 7Eh).
constexpr void jis_to_sjis(unsigned jis1, unsigned jis2, unsigned* lead, unsigned* second) {
  unsigned l = ((jis1 - 0x21) >> 1) + 0x81;
  if (l > 0x9F) l += 0x40;
  *lead = l;
  if (jis1 & 1) {
    *second = jis2 + 0x1F + (jis2 + 0x1F >= 0x7F ? 1 : 0);
  } else {
    *second = jis2 + 0x7E;
  }
}

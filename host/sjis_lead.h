// The one test for the first byte of a Shift-JIS double-byte character, for
// every layer (the host, the file layer, the screen, the jobs, the tools),
// and where a character starts in a text.
#pragma once

// True for a lead byte of a double-byte character: 80h-9Fh or E0h-FCh.
constexpr bool sjis_lead_byte(unsigned char b) { return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

static_assert(!sjis_lead_byte(0x7F) && sjis_lead_byte(0x80) && sjis_lead_byte(0x9F) && !sjis_lead_byte(0xA0));
static_assert(!sjis_lead_byte(0xDF) && sjis_lead_byte(0xE0) && sjis_lead_byte(0xFC) && !sjis_lead_byte(0xFD));

// True when byte e of text is the lead byte of a double-byte character,
// characters counted from text[0] (no zero byte among text[0..e]).  Why a
// look back over the lead-range bytes before e is enough: any other byte is
// a character by itself or the second half of one, so a character starts
// right after it, and from there the lead-range bytes pair up.
inline bool sjis_pair_starts_at(const char* text, int e) {
  if (!sjis_lead_byte(static_cast<unsigned char>(text[e]))) return false;
  int before = 0;
  while (before < e && sjis_lead_byte(static_cast<unsigned char>(text[e - 1 - before]))) ++before;
  return before % 2 == 0;
}

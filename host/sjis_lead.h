// The one test for the first byte of a Shift-JIS double-byte character, for
// every layer (the host, the file layer, the screen, the jobs, the tools).
#pragma once

// True for a lead byte of a double-byte character: 80h-9Fh or E0h-FCh.
constexpr bool sjis_lead_byte(unsigned char b) { return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

static_assert(!sjis_lead_byte(0x7F) && sjis_lead_byte(0x80) && sjis_lead_byte(0x9F) && !sjis_lead_byte(0xA0));
static_assert(!sjis_lead_byte(0xDF) && sjis_lead_byte(0xE0) && sjis_lead_byte(0xFC) && !sjis_lead_byte(0xFD));

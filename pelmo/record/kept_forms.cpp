#include "pelmo/record/kept_forms.h"

#include "host/charset.h"
#include "host/sjis_lead.h"

namespace {

constexpr unsigned IBM_LEAD = 0xFA;

}  // namespace

void kept_forms_of(const char* old_sjis, size_t n, int forms, KeptForms* out) {
  const uint16_t* chosen = sjis_forms(forms);
  out->form_of.assign(chosen, chosen + 0x10000);
  // The code point of each code met, found once: NOT_YET, or NONE for a code
  // without a Unicode form of the plane the table covers.  Why not for a
  // short text: a field's few characters are found sooner than the table
  // is made, and an update finds them for every value it changes.
  constexpr uint32_t NOT_YET = 0xFFFFFFFFu, NONE = 0xFFFFFFFEu;
  constexpr size_t CACHED_FROM = 4096;
  std::vector<uint32_t> code_point(n >= CACHED_FROM ? 0x10000 : 0, NOT_YET);
  std::vector<bool> seen(0x10000, false);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(old_sjis);
  for (size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const size_t len = sjis_lead_byte(s[i]) && i + 1 < n ? 2 : 1;
    const uint16_t code = static_cast<uint16_t>(len == 2 ? s[i] << 8 | s[i + 1] : s[i]);
    i += len;
    uint32_t once = NOT_YET;
    uint32_t& cp = code_point.empty() ? once : code_point[code];
    if (cp == NOT_YET) {
      const std::string u = sjis_to_utf8(old_sjis + i - len, len);
      uint32_t c = 0;
      const bool one =
          !u.empty() && utf8_decode(reinterpret_cast<const unsigned char*>(u.data()), u.size(), &c) == u.size();
      // A code CP932 cannot map reads as "?" per byte, which is no form of it.
      cp = one && c >= 0x80 && c < 0x10000 ? c : NONE;
    }
    if (cp == NONE || seen[cp]) continue;
    if (forms == SJIS_FORMS_NEC && code >> 8 >= IBM_LEAD) continue;
    seen[cp] = true;
    out->form_of[cp] = code;
  }
}

bool sjis_has_ibm_code(const char* s, size_t n) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
  for (size_t i = 0; i < n;) {
    if (!sjis_lead_byte(u[i])) {
      ++i;
      continue;
    }
    if (u[i] >= IBM_LEAD && i + 1 < n) return true;
    i += 2;
  }
  return false;
}

int field_value_to_sjis_kept(const char* s, size_t n, int width, const char* was, int forms, char* out,
                             FieldValueError* why, FieldValueChange* change) {
  // Why a look first: most fields hold ASCII alone, whose forms are the
  // chosen ones, and the table is 64K entries to make.
  bool plain = true;
  for (int i = 0; i < width && plain; ++i) plain = static_cast<unsigned char>(was[i]) < 0x80;
  if (plain) return field_value_to_sjis(s, n, width, out, why, forms, change);
  KeptForms kept;
  kept_forms_of(was, static_cast<size_t>(width), forms, &kept);
  return field_value_to_sjis_with_forms(s, n, width, out, why, kept.form_of.data(), change);
}

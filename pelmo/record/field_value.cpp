#include "pelmo/record/field_value.h"

#include <cstdio>
#include <cstring>

#include "host/charset.h"
#include "pelmo/cli/visible.h"

namespace {

// The tables of host/charset.h, taken once: a conversion is made for every
// value of every row.
const uint16_t* forms_table(int forms) {
  if (forms == SJIS_FORMS_NEC) {
    static const uint16_t* const nec = sjis_forms(SJIS_FORMS_NEC);
    return nec;
  }
  static const uint16_t* const cp932 = sjis_forms(SJIS_FORMS_CP932);
  return cp932;
}
const uint16_t* read_back_table() {
  static const uint16_t* const table = sjis_read_back();
  return table;
}

// Tell change of code point cp, which Shift-JIS stores as back.
inline void note_change(FieldValueChange* change, uint32_t cp, uint32_t back) {
  if (change->count++ == 0) {
    change->from = cp;
    change->to = back;
  }
}

int refuse(FieldValueError* why, int result, size_t at, uint32_t cp) {
  why->result = result;
  why->at = at;
  why->code_point = cp;
  return result;
}

// True for a control character: 00h to 1Fh and 7Fh.
inline bool control(unsigned char b) { return b < 0x20 || b == 0x7F; }

// True when none of the 8 bytes of w is a control character or a byte from
// 80h up: printable ASCII throughout.  Why this form: a byte below 20h
// borrows from its high bit in w - 2020..h, 7Fh becomes one in w + 0101..h,
// and neither carries into the next byte where no byte is 80h or above.
inline bool printable8(uint64_t w) {
  constexpr uint64_t HIGH = 0x8080808080808080ull;
  return ((w | (w - 0x2020202020202020ull) | (w + 0x0101010101010101ull)) & HIGH) == 0;
}

// Convert s[0..n) to Shift-JIS, calling put(bytes, count) for each
// character of a memo text: a lone LF becomes CR LF, 1Ah is refused, and
// CR, LF and tab are the only control characters kept.
template <typename Put>
int convert(const char* text, size_t n, FieldValueError* why, const uint16_t* form_of, FieldValueChange* change,
            Put put) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  const uint16_t* read_back = change ? read_back_table() : nullptr;
  size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      // A run of printable ASCII (and tabs and CRs) goes at once.
      size_t end = i;
      while (end < n && s[end] < 0x80 && (!control(s[end]) || s[end] == '\t' || s[end] == '\r')) ++end;
      if (end > i) {
        put(text + i, end - i);
        i = end;
        continue;
      }
      if (s[i] == 0x1A) return refuse(why, FIELD_VALUE_END_MARK, i, 0x1A);
      if (s[i] != '\n') return refuse(why, FIELD_VALUE_CONTROL, i, s[i]);
      if (i == 0 || s[i - 1] != '\r') put("\r", 1);
      put("\n", 1);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t len = utf8_decode(s + i, n - i, &cp);
    if (len == 0) return refuse(why, FIELD_VALUE_BAD_UTF8, i, 0);
    const uint16_t f = cp < 0x10000 ? form_of[cp] : 0;
    if (f == 0) return refuse(why, FIELD_VALUE_NO_SJIS, i, cp);
    if (read_back && read_back[cp] != cp) note_change(change, cp, read_back[cp]);
    const char form[2] = {static_cast<char>(f < 0x100 ? f : f >> 8), static_cast<char>(f & 0xFF)};
    put(form, f < 0x100 ? 1 : 2);
    i += len;
  }
  return FIELD_VALUE_OK;
}

}  // namespace

int field_value_to_sjis(const char* s, size_t n, int width, char* out, FieldValueError* why, int forms,
                        FieldValueChange* change) {
  return field_value_to_sjis_with_forms(s, n, width, out, why, forms_table(forms), change);
}

int field_value_to_sjis_with_forms(const char* s, size_t n, int width, char* out, FieldValueError* why,
                                   const uint16_t* form_of, FieldValueChange* change) {
  *why = FieldValueError{};
  if (change) *change = FieldValueChange{};
  const uint16_t* read_back = change ? read_back_table() : nullptr;
  const size_t room = width > 0 ? static_cast<size_t>(width) : 0;
  size_t used = 0;
  // Why a loop of its own: an import converts every value of every row.
  // ASCII goes in runs; any other character is decoded and looked up.
  const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
  size_t i = 0;
  while (i < n) {
    size_t end = i;
    for (uint64_t w; end + 8 <= n && (std::memcpy(&w, u + end, 8), printable8(w));) end += 8;
    while (end < n && u[end] < 0x80 && !control(u[end])) ++end;
    if (end > i) {
      const size_t count = end - i;
      if (used + count <= room) std::memcpy(out + used, s + i, count);
      used += count;
      i = end;
      if (i == n) break;
    }
    if (control(u[i])) return refuse(why, FIELD_VALUE_CONTROL, i, u[i]);
    // The characters from 80h up that follow one another, without a look
    // for ASCII between them (Japanese text is runs of them).
    do {
      uint32_t cp = 0;
      const size_t len = utf8_decode(u + i, n - i, &cp);
      if (len == 0) return refuse(why, FIELD_VALUE_BAD_UTF8, i, 0);
      const uint16_t f = cp < 0x10000 ? form_of[cp] : 0;
      if (f == 0) return refuse(why, FIELD_VALUE_NO_SJIS, i, cp);
      if (read_back && read_back[cp] != cp) note_change(change, cp, read_back[cp]);
      if (f < 0x100) {
        if (used < room) out[used] = static_cast<char>(f);
        used += 1;
      } else {
        if (used + 2 <= room) {
          out[used] = static_cast<char>(f >> 8);
          out[used + 1] = static_cast<char>(f & 0xFF);
        }
        used += 2;
      }
      i += len;
    } while (i < n && u[i] >= 0x80);
  }
  if (used > room) {
    why->result = FIELD_VALUE_TOO_LONG;
    why->needs = used;
    why->holds = room;
    return FIELD_VALUE_TOO_LONG;
  }
  std::memset(out + used, ' ', room - used);
  return FIELD_VALUE_OK;
}

int memo_value_to_sjis(const char* s, size_t n, std::string* out, FieldValueError* why, int forms,
                       FieldValueChange* change) {
  return memo_value_to_sjis_with_forms(s, n, out, why, forms_table(forms), change);
}

int memo_value_to_sjis_with_forms(const char* s, size_t n, std::string* out, FieldValueError* why,
                                  const uint16_t* form_of, FieldValueChange* change) {
  *why = FieldValueError{};
  if (change) *change = FieldValueChange{};
  return convert(s, n, why, form_of, change, [&](const char* bytes, size_t count) { out->append(bytes, count); });
}

std::string field_value_reason(const FieldValueError& why) {
  char text[96];
  switch (why.result) {
    case FIELD_VALUE_TOO_LONG:
      std::snprintf(text, sizeof text, "needs %zu bytes, the field holds %zu", why.needs, why.holds);
      return text;
    case FIELD_VALUE_BAD_UTF8:
      std::snprintf(text, sizeof text, "a cut or invalid UTF-8 sequence at byte %zu", why.at + 1);
      return text;
    case FIELD_VALUE_END_MARK:
      std::snprintf(text, sizeof text, "the byte 1Ah at byte %zu would end the stored text there", why.at + 1);
      return text;
    case FIELD_VALUE_CONTROL:
      std::snprintf(text, sizeof text, "the control character \\x%02X at byte %zu",
                    static_cast<unsigned>(why.code_point), why.at + 1);
      return text;
    case FIELD_VALUE_NO_SJIS: {
      std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(why.code_point));
      std::string r = text;
      // A control (C0, DEL, C1) would act on a terminal, and a space, a
      // character without a glyph or a mark would show nothing or join the
      // parenthesis: the code alone then.
      if (visible_alone(why.code_point)) {
        r += " (";
        utf8_append(why.code_point, &r);
        r += ")";
      }
      return r + " has no Shift-JIS form";
    }
    default: return "";
  }
}

std::string field_value_change_words(uint32_t from, uint32_t to) {
  char code[16];
  std::string words;
  utf8_append(from, &words);
  std::snprintf(code, sizeof code, " (U+%04X) as ", static_cast<unsigned>(from));
  words += code;
  utf8_append(to, &words);
  std::snprintf(code, sizeof code, " (U+%04X)", static_cast<unsigned>(to));
  return words + code;
}

std::string field_value_change_sentence(const FieldValueChange& change) {
  if (change.count == 0) return std::string();
  std::string s = field_value_change_words(change.from, change.to);
  s.replace(s.find(" as "), 4, " is stored as ");
  s += ", the character Shift-JIS has for it";
  if (change.count > 1) s += "; " + std::to_string(change.count) + " characters are stored so";
  return s;
}

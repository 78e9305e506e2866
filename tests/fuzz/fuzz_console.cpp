// Fuzz target: the Shift-JIS string operations, scr_puts and line_input on
// arbitrary strings and key sequences.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/keys.h"
#include "support/key_script.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "console/sjis.h"
#include "host/console_out.h"
#include "host/sjis_lead.h"

namespace {

// A zero-terminated copy of at most max bytes of the input.
std::string text_of(const uint8_t* data, size_t size, size_t max) {
  std::string s(reinterpret_cast<const char*>(data), size < max ? size : max);
  s.erase(std::find(s.begin(), s.end(), '\0'), s.end());
  return s;
}

void strings(const uint8_t* data, size_t size) {
  std::string s = text_of(data, size, 300);
  int index = size ? data[0] : 0;
  sj_char_type(s.c_str(), index);
  sj_char_type(s.c_str(), -index);
  sj_rtrim(s.c_str());
  sj_mid(s.c_str(), index, size > 1 ? data[1] + 2 : 10);
  sj_rtrim(sj_mid(s.c_str(), index / 2, 30));
  if (!s.empty()) {
    std::string w = s;
    sj_fix_tail(w.data());
    sj_delete_at(w.data(), index % static_cast<int>(w.size()));
    sj_insert_space(w.data(), index % static_cast<int>(w.size()));
  }
}

void screen(const uint8_t* data, size_t size) {
  if (size < 3) return;
  std::string s = text_of(data + 3, size - 3, 4000);
  scr_puts(data[0], data[1] % 32, static_cast<int8_t>(data[2]), s.c_str());
  scr_attr(data[1], data[0] % 26, data[2] * 9, data[0]);
  scr_save(data[0] % 90, data[1] % 30, data[2] % 90, data[0] % 30, data[1] % 18);
  scr_restore(data[2] % 90, data[0] % 30, data[1] % 18);
}

void editing(const uint8_t* data, size_t size) {
  if (size < 2) return;
  int width = 1 + data[0] % 60;
  std::string field(static_cast<size_t>(width), ' ');
  std::vector<TermKey> keys;
  for (size_t i = 1; i + 1 < size; i += 2) {
    uint8_t kind = data[i], value = data[i + 1];
    if (kind < 0x60) {
      keys.push_back(key_special(value, kind & 1, kind & 2));
    } else if (sjis_lead_byte(value)) {
      // A lead byte is typed only with its second byte: one double-byte key.
      TermKey k = key_byte(value);
      k.text[1] = kind;
      k.text_len = 2;
      k.raw[1] = kind;
      k.raw_len = 2;
      keys.push_back(k);
    } else {
      // The terminal never delivers 7Fh as text (Backspace arrives as BS).
      keys.push_back(key_byte(value == 0x7F ? 0x08 : value));
    }
  }
  // Two Esc keys always end an input: the first undoes, the second leaves.
  keys.push_back(key_byte(27));
  keys.push_back(key_byte(27));
  kbd_use_script(keys);
  line_input(data[0] % 30, data[1] % 25, 14, 14, 7, field.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string console;
  host_console_capture(&console);
  console.clear();
  if (size < 1) return 0;
  switch (data[0] % 3) {
    case 0: strings(data + 1, size - 1); break;
    case 1: screen(data + 1, size - 1); break;
    default: editing(data + 1, size - 1); break;
  }
  return 0;
}

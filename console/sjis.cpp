#include "console/sjis.h"

#include <cstdint>
#include <cstring>

#include "host/sjis_lead.h"

namespace {

// The two shared result buffers.  A result computed from a string inside A
// goes to B, so one call's result can feed the next without being overwritten
// while it is read.
char g_buf_a[SJ_BUFFER_SIZE];
char g_buf_b[SJ_BUFFER_SIZE];

bool inside_a(const char* s) {
  auto p = reinterpret_cast<uintptr_t>(s);
  auto a = reinterpret_cast<uintptr_t>(g_buf_a);
  return p >= a && p < a + SJ_BUFFER_SIZE;
}

char* result_buffer_for(const char* input) { return inside_a(input) ? g_buf_b : g_buf_a; }

bool lead(char c) { return sjis_lead_byte(static_cast<unsigned char>(c)); }

// 1 when the last of the first k bytes of s, classified from s[0], is a lead
// byte (the first half of a character whose second half lies beyond k).
bool ends_in_lead(const char* s, int k) {
  int i = 0;
  while (i < k) {
    if (lead(s[i])) {
      if (i + 1 == k) return true;
      i += 2;
    } else {
      i += 1;
    }
  }
  return false;
}

}  // namespace

char* sj_buffer_a() { return g_buf_a; }

int sj_char_type(const char* s, int index) {
  if (index < 0) return -1;
  int i = 0;
  for (;;) {
    if (s[i] == '\0') return -1;
    if (lead(s[i])) {
      if (i == index) return 1;
      // The byte after a lead byte is its second half whatever its value,
      // unless it is the terminator.
      if (s[i + 1] == '\0') return -1;
      if (i + 1 == index) return 2;
      i += 2;
    } else {
      if (i == index) return 0;
      i += 1;
    }
  }
}

int sj_fix_tail(char* s) {
  int i = 0;
  while (s[i] != '\0') {
    if (lead(s[i])) {
      if (s[i + 1] == '\0') {
        s[i] = ' ';
        return 1;
      }
      i += 2;
    } else {
      i += 1;
    }
  }
  return 0;
}

void sj_delete_at(char* s, int index) {
  int len = static_cast<int>(std::strlen(s));
  if (index < 0 || index >= len) return;
  // Why: a double-byte character goes as a whole, so its lead byte is taken
  // out first and the second byte, now at the index, by the common step.
  if (lead(s[index])) {
    std::memmove(s + index, s + index + 1, static_cast<size_t>(len - index - 1));
    s[len - 1] = ' ';
  }
  std::memmove(s + index, s + index + 1, static_cast<size_t>(len - index - 1));
  s[len - 1] = ' ';
}

void sj_insert_space(char* s, int index) {
  int len = static_cast<int>(std::strlen(s));
  if (index < 0 || index >= len) return;
  std::memmove(s + index + 1, s + index, static_cast<size_t>(len - 1 - index));
  s[index] = ' ';
  // The byte pushed out may have been the second half of the last character.
  if (sj_char_type(s, len - 1) == 1) s[len - 1] = ' ';
}

char* sj_spaces(int n) {
  if (n < 0 || n >= SJ_BUFFER_SIZE) return nullptr;
  std::memset(g_buf_a, ' ', static_cast<size_t>(n));
  g_buf_a[n] = '\0';
  return g_buf_a;
}

char* sj_rtrim(const char* s) {
  size_t n = std::strlen(s);
  while (n > 0 && s[n - 1] == ' ') --n;
  if (n >= static_cast<size_t>(SJ_BUFFER_SIZE)) return nullptr;
  char* out = result_buffer_for(s);
  std::memmove(out, s, n);
  out[n] = '\0';
  return out;
}

char* sj_mid(const char* s, int offset, int n) {
  if (n < 0 || n >= SJ_BUFFER_SIZE || offset < 0) return nullptr;
  // Why: only the first offset bytes are looked at to tell whether the
  // string reaches the offset, so a short string is never read past its end.
  if (strnlen(s, static_cast<size_t>(offset)) < static_cast<size_t>(offset)) return sj_spaces(n);
  char* out = result_buffer_for(s);
  int k = 0;
  while (k < n && s[offset + k] != '\0') {
    out[k] = s[offset + k];
    ++k;
  }
  if (k > 0 && sj_char_type(s, offset) == 2) out[0] = ' ';
  if (ends_in_lead(out, k)) out[k - 1] = ' ';
  std::memset(out + k, ' ', static_cast<size_t>(n - k));
  out[n] = '\0';
  return out;
}

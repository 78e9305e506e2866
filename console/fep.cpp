#include "console/fep.h"

#include <cstring>

#include "host/env.h"

int fep_code = -1;

const char* env_lookup_in(const char* const* entries, const char* name) {
  if (entries == nullptr) return nullptr;
  size_t n = std::strlen(name);
  for (const char* const* e = entries; *e != nullptr; ++e) {
    const char* entry = *e;
    if (std::strncmp(entry, name, n) != 0) continue;
    if (entry[n] != '=' && entry[n] != ' ') continue;
    const char* eq = std::strchr(entry + n, '=');
    if (eq == nullptr) return nullptr;
    const char* value = eq + 1;
    while (*value == ' ') ++value;
    return value;
  }
  return nullptr;
}

const char* env_lookup(const char* name) { return env_lookup_in(host_env_entries(), name); }

namespace {

struct FepName {
  const char* name;
  int code;
};

// In this order: ATOK5 must be tried before ATOK.
constexpr FepName FEP_NAMES[] = {{"ATOK5", 6}, {"ATOK", 1}, {"VJE", 2}, {"NEC", 3}, {"EGB", 4}, {"MTTK", 5}};

bool begins_with(const char* value, const char* name) {
  for (; *name != '\0'; ++name, ++value) {
    char c = *value;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != *name) return false;
  }
  return true;
}

}  // namespace

int fep_detect_in(const char* const* entries) {
  const char* value = env_lookup_in(entries, "FEP");
  int code = 0;
  if (value != nullptr) {
    for (const FepName& f : FEP_NAMES) {
      if (begins_with(value, f.name)) {
        code = f.code;
        break;
      }
    }
  }
  fep_code = code;
  return code;
}

int fep_detect() { return fep_detect_in(host_env_entries()); }

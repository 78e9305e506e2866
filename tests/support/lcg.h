// A small deterministic generator for tests that sweep many made-up records:
// the same numbers on every run, so a failure can be run again.
#pragma once
#include <cstdint>

struct Lcg {
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

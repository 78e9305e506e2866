// A small Japanese catalogue for the browser's tests, and the browser's
// state opened on it at a screen size, driven by keys as a person types
// them.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelmo/browse/browse.h"
#include "pelmo/record_edit_fixture.h"

// Records 3 to 11: double-width names and values, ambiguous-width
// characters, a value of exactly its field's width, numbers that sort by
// value, a record marked as deleted (7), memo texts long enough to wrap.
// Sizes stand right-aligned, as pelmo add stores the ones it is given
// (tests/e2e/pelmo_browse.sh builds the same catalogue with it).
SampleDb catalogue_db();

// Key codes of text typed: each character (UTF-8) as its Shift-JIS bytes.
std::vector<int> typed(const std::string& utf8);

struct Browser {
  TempDir dir;
  std::string dbf = dir.file("CAT.DBF");
  BrowseState st;
  // Build the catalogue, open it at cols x rows and read it whole.
  explicit Browser(int cols = 80, int rows = 24, bool read_only = false, bool marked = false);
  // Run the work under way to its end.
  void settle();
  // Each key, then the work it started to its end.
  BrowseRequest keys(const std::vector<int>& keys);
  BrowseRequest key(int k) { return keys({k}); }
  void type(const std::string& utf8);
  // The screen as text (UTF-8 lines, trailing blanks cut).
  std::string screen();
};

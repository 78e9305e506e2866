// Running a maintenance job in the test process: a temporary directory as
// the current directory, captured standard output, scripted keys, and the
// readers of the table and memo files the job leaves (support/file_bytes.h).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "term/terminal.h"

using Keys = std::vector<TermKey>;

// A UTF-8 literal as bytes (plain literals are compiled to Shift-JIS).
inline std::string utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }
// Keys that type text (UTF-8) into a name field and end it with RETURN.
Keys typed_line(const std::string& text);
// a followed by b.
Keys operator+(Keys a, const Keys& b);
// One key pressed: a character byte.
Keys press(unsigned char byte);

class JobRun : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string path(const std::string& name) const { return dir.file(name); }

  TempDir dir;
  std::string console;  // what the job printed on standard output
 private:
  std::string old_cwd_;
};

// The Shift-JIS bytes the screen shows where text would stand at (col, row),
// as many cells as text has bytes.
std::string shown_at(int col, int row, const char* text);
// Whether (col, row) shows text in the colour code.
bool shows(int col, int row, int colour, const char* text);

// What a job shows in the message box it waits at.  The job runs in a child
// process whose key script ends at that wait; the child reports the box's
// text (34 cells) and stops there, so the files are as the job left them at
// the box.  "" when the job returned or waited anywhere but at a message box.
std::string message_at_wait(const Keys& keys, int (*job)());

// The memo file of a table path.
std::string memo_path_of(const std::string& dbf);
// The bytes of a memo file that holds only the help text, as a new database.
std::string help_only_memo();

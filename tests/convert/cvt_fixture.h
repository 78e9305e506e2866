// Helpers of the converter tests: Pelmora tables built straight through the
// table engine, runs of cvt_run with the console captured, and the console
// texts the runs are compared with.
#pragma once
#include <string>
#include <vector>

// One file record: flag byte and the 193-byte record text.
struct FixtureRecord {
  char flag;
  std::string text;
};

// The record text of nine field values (each left-aligned and space-filled
// or cut to its width) and a SOURCELIST text.
std::string record_text(const std::vector<std::string>& fields, const std::string& sourcelist = "         1");
// Create a ten-field Pelmora table at path holding the caption record, the
// help record and the given file records.  Returns false when the engine
// failed.
bool build_pelmora(const std::string& path, const std::vector<FixtureRecord>& records);
// A table of one 20-byte character field holding count records.
bool build_other_table(const std::string& path, int count);

struct CvtOutcome {
  int status;
  std::string console;  // standard output: Shift-JIS bytes, BEL as 07h
  std::string error;    // standard error, the same way
};
// Run cvt_run on "PELMOTXT" followed by args, both console streams captured.
CvtOutcome run_cvt(const std::vector<std::string>& args);

// Console texts.
extern const std::string ESC_NORMAL;  // ESC "[m"
extern const std::string ESC_RED;     // ESC "[41m"
extern const std::string ESC_CYAN;    // ESC "[46m"
// BEL, the normal colour and the seven usage strings.
std::string usage_text();

// Patch bytes of a file in place at offset.
void patch_file(const std::string& path, long offset, const std::string& bytes);

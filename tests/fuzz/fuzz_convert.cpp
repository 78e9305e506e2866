// Fuzz target: the converter's whole export of a table of arbitrary bytes,
// in the layout the first byte picks.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "convert/convert.h"
#include "support.h"
#include "host/console_out.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const layouts[] = {"SDF", "BLANK", "DELIMITED", "sdf"};
  std::string table = fuzz_file("convert.dbf", data + 1, size - 1);
  std::string out = fuzz_dir() + "/convert.txt";
  ::unlink(out.c_str());
  std::string console;
  host_console_capture(&console);
  char arg0[] = "PELMOTXT";
  std::string layout = layouts[data[0] % 4];
  char* argv[] = {arg0, table.data(), out.data(), layout.data(), nullptr};
  cvt_run(4, argv);
  host_console_capture(nullptr);
  return 0;
}

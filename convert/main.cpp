// PELMOTXT table-name output-name option
#include <clocale>

#include "convert/convert.h"
#include "host/signals.h"
#include "host/std_fds.h"

int main(int argc, char** argv) {
  host_open_missing_std_fds();
  std::setlocale(LC_ALL, "");
  host_ignore_break();
  // A reader that goes away or the file size limit make a write fail, which
  // the converter reports, instead of ending it part-way.
  host_ignore_write_signals();
  return cvt_run(argc, argv);
}

// PELMOTXT table-name output-name option
#include <clocale>

#include "convert/convert.h"
#include "host/signals.h"
#include "host/std_fds.h"

int main(int argc, char** argv) {
  host_open_missing_std_fds();
  std::setlocale(LC_ALL, "");
  host_ignore_break();
  return cvt_run(argc, argv);
}

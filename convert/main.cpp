// PELMOTXT table-name output-name option
#include <clocale>

#include "convert/convert.h"
#include "host/signals.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  host_ignore_break();
  return cvt_run(argc, argv);
}

// Time a PELMOTXT SDF export of a 1,000,000-record Pelmora table with
// standard output going to /dev/null.  Prints the seconds of the export and
// the peak resident set size (to standard error).
// Usage: bench_export [work directory]   (default /tmp)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "convert/convert.h"
#include "db/memo.h"
#include "tools/sample_db.h"

namespace {

constexpr int32_t RECORDS = 1000000;

double seconds_since(const timespec& begin) {
  timespec end;
  clock_gettime(CLOCK_MONOTONIC, &end);
  return static_cast<double>(end.tv_sec - begin.tv_sec) + (end.tv_nsec - begin.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "/tmp";
  std::string table = dir + "/bench_export.dbf";
  std::string out = dir + "/bench_export.txt";
  unlink(out.c_str());

  timespec begin;
  clock_gettime(CLOCK_MONOTONIC, &begin);
  // The converter reads the table alone; a memo file would only take 512 MB.
  if (sample_build_generated(table.c_str(), RECORDS, 10, SAMPLE_MEMO_NONE, 1) != 0) {
    std::fprintf(stderr, "cannot build %s\n", table.c_str());
    return 1;
  }
  double build = seconds_since(begin);

  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0) {
    std::fprintf(stderr, "cannot send standard output to /dev/null\n");
    return 1;
  }
  close(null_fd);

  std::string a0 = "PELMOTXT", a3 = "SDF";
  char* args[] = {a0.data(), table.data(), out.data(), a3.data(), nullptr};
  clock_gettime(CLOCK_MONOTONIC, &begin);
  int status = cvt_run(4, args);
  double run = seconds_since(begin);

  struct stat st {};
  stat(out.c_str(), &st);
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::fprintf(stderr,
               "PELMOTXT SDF export: status %d, %d records, %lld output bytes, %.3f s "
               "(table built in %.3f s), peak RSS %ld KiB\n",
               status, RECORDS, static_cast<long long>(st.st_size), run, build, usage.ru_maxrss);
  unlink(out.c_str());
  unlink(table.c_str());
  unlink(name_memo_of(table.c_str()).c_str());
  return status;
}

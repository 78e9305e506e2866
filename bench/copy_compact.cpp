// Time the compacting copy job on a database of 100,000 file records with
// memo texts of mixed sizes, every tenth record marked, driven by scripted
// keys against the screen model.  Prints the seconds the job took and the
// peak resident set size.
// Usage: bench_copy_compact [directory] [--existing]
//   (default /tmp/bench_copy_compact; --existing copies the SRC.DBF and
//   SRC.DBT that the directory holds instead of building them first)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "console/keys.h"
#include "support/key_script.h"
#include "db/table.h"
#include "host/file.h"
#include "maint/jobs.h"
#include "tools/sample_db.h"

namespace {

constexpr int32_t FILE_RECORDS = 100000;

void add_line(std::vector<TermKey>* keys, const std::string& text) {
  std::vector<TermKey> typed = keys_text(text.c_str());
  keys->insert(keys->end(), typed.begin(), typed.end());
  keys->push_back(key_byte(KEY_CR));
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "/tmp/bench_copy_compact";
  mkdir(dir.c_str(), 0755);
  std::string source = dir + "/SRC.DBF";
  std::string target = dir + "/DST.DBF";
  const bool existing = argc > 2 && std::string(argv[2]) == "--existing";
  if (!existing && sample_build_generated(source.c_str(), FILE_RECORDS, 10, SAMPLE_MEMO_MIXED, 1) != 0) {
    std::fprintf(stderr, "bench_copy_compact: cannot build %s\n", source.c_str());
    return 1;
  }
  unlink(target.c_str());
  unlink((dir + "/DST.DBT").c_str());
  // The work file goes into the current directory.
  if (chdir(dir.c_str()) != 0) return 1;

  std::vector<TermKey> keys;
  add_line(&keys, source);
  add_line(&keys, target);
  keys.push_back(key_byte('y'));
  keys.push_back(key_byte(' '));
  kbd_use_script(keys);

  double start = bench_seconds();
  int result = maint_copy_compact();
  double seconds = bench_seconds() - start;

  DbTable t{};
  int32_t copied = db_open(target.c_str(), &t) == DB_OK ? db_reccount(&t) : -1;
  db_close(&t);
  std::printf(
      "copy_compact: %d file records, result %d, %d records copied, source memo %lld bytes, "
      "target memo %lld bytes, %.3f s, peak RSS %ld KB\n",
      FILE_RECORDS, result, copied, static_cast<long long>(host_file_size((dir + "/SRC.DBT").c_str())),
      static_cast<long long>(host_file_size((dir + "/DST.DBT").c_str())), seconds, bench_peak_rss_kb());
  return result == 1 && copied > 0 ? 0 : 1;
}

// Time the remove-marked job on a table of 1,000,000 records, every tenth
// file record marked as deleted, driven by scripted keys against the screen
// model.  Prints the seconds the job took and the peak resident set size.
// Usage: bench_remove_marked [table path] [--existing]
//   (default /tmp/bench_remove_marked.dbf; --existing packs the table at the
//   path as it stands instead of building it first)

#include <cstdio>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "console/keys.h"
#include "support/key_script.h"
#include "db/table.h"
#include "maint/handles.h"
#include "maint/jobs.h"
#include "tools/sample_db.h"

namespace {

constexpr int32_t RECORDS = 1000000;

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "/tmp/bench_remove_marked.dbf";
  const bool existing = argc > 2 && std::string(argv[2]) == "--existing";
  // Records 1 and 2 are the caption and help records.  The pack reads the
  // table alone; a memo file would only take 512 MB.
  if (!existing && sample_build_generated(path, RECORDS - 2, 10, SAMPLE_MEMO_NONE, 1) != 0) {
    std::fprintf(stderr, "bench_remove_marked: cannot build %s\n", path);
    return 1;
  }
  std::vector<TermKey> keys = keys_text(path);
  keys.push_back(key_byte(KEY_CR));
  keys.push_back(key_byte('y'));
  keys.push_back(key_byte(' '));
  kbd_use_script(keys);

  double start = bench_seconds();
  int result = maint_remove_marked();
  double seconds = bench_seconds() - start;

  DbTable t{};
  int32_t left = db_open(path, &t) == DB_OK ? db_reccount(&t) : -1;
  db_close(&t);
  std::printf("remove_marked: %d records, result %d, %d left, %.3f s, peak RSS %ld KB\n", RECORDS, result, left,
              seconds, bench_peak_rss_kb());
  return result == 1 && left > 0 ? 0 : 1;
}

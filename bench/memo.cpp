// Time the memo engine: store 100,000 texts of mixed sizes (most under 2 KB,
// some up to 64 KB) with dbt_write_append, then export every one with
// dbt_export.  Prints the seconds of each phase, the memo file size and the
// peak resident set size.
// Usage: bench_memo [directory]   (default /tmp; writes BENCH_MEMO.DBT and
// BENCH_MEMO.OUT there and leaves them)
// Why a directory can be chosen: every export empties and rewrites the same
// output file, and ext4 flushes a file that was emptied by truncation when it
// is closed (about 0.2 ms each), which then outweighs the engine; a tmpfs
// directory such as /dev/shm measures the engine alone.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "db/memo.h"
#include "host/file.h"
#include "tools/sample_db.h"

namespace {

constexpr int32_t TEXTS = 100000;

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "/tmp";
  std::string memo_path = dir + "/BENCH_MEMO.DBT";
  std::string out_path = dir + "/BENCH_MEMO.OUT";
  if (dbt_create(memo_path.c_str()) != DB_OK) {
    std::fprintf(stderr, "bench_memo: cannot create %s\n", memo_path.c_str());
    return 1;
  }
  DbMemo memo{};
  if (dbt_open(memo_path.c_str(), &memo) != DB_OK) return 1;

  std::vector<int32_t> blocks(TEXTS);
  std::vector<int32_t> lengths(TEXTS);
  SampleRecord r;
  int64_t stored = 0;
  double store_seconds = 0;
  for (int32_t i = 0; i < TEXTS; ++i) {
    sample_generate_record(i, 0, SAMPLE_MEMO_MIXED, 7, &r);  // texts are made outside the timed call
    double t0 = bench_seconds();
    int result = dbt_write_append(&memo, &blocks[i], r.memo.data(), static_cast<uint16_t>(r.memo.size()));
    store_seconds += bench_seconds() - t0;
    if (result != DB_OK) {
      std::fprintf(stderr, "bench_memo: store %d failed (%d)\n", i, result);
      return 1;
    }
    lengths[i] = static_cast<int32_t>(r.memo.size()) + 1;
    stored += lengths[i];
  }

  int64_t exported = 0;
  double t0 = bench_seconds();
  for (int32_t i = 0; i < TEXTS; ++i) {
    int32_t written = 0;
    if (dbt_export(&memo, blocks[i], out_path.c_str(), &written) != DB_OK || written != lengths[i]) {
      std::fprintf(stderr, "bench_memo: export %d failed or wrote %d of %d bytes\n", i, written, lengths[i]);
      return 1;
    }
    exported += written;
  }
  double export_seconds = bench_seconds() - t0;
  int32_t next_block = memo.next_block;
  dbt_close(&memo);

  std::printf("texts:            %d\n", TEXTS);
  std::printf("bytes stored:     %lld (memo file %lld bytes, next_block %d)\n", static_cast<long long>(stored),
              static_cast<long long>(host_file_size(memo_path.c_str())), next_block);
  std::printf("store seconds:    %.3f\n", store_seconds);
  std::printf("export seconds:   %.3f (%lld bytes)\n", export_seconds, static_cast<long long>(exported));
  std::printf("peak RSS:         %ld KB\n", bench_peak_rss_kb());
  return 0;
}

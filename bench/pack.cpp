// Time db_pack on a large table: 1,000,000 records of 194 bytes, every tenth
// marked as deleted.  Prints the seconds the pack took and the peak resident
// set size.  Usage: bench_pack [table path]   (default /tmp/bench_pack.dbf)
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "db/table.h"
#include "host/file.h"

namespace {

constexpr int32_t RECORDS = 1000000;
constexpr int RECORD_LENGTH = 194;
constexpr int32_t PER_WRITE = 10000;

bool build_table(const char* path) {
  // Nine text fields of 20 bytes and one of 13: 193 data bytes.
  FieldSpec fields[10] = {};
  for (int i = 0; i < 10; ++i) {
    std::snprintf(fields[i].name, sizeof fields[i].name, "F%d", i);
    fields[i].type = 'C';
    fields[i].length = i == 9 ? 13 : 20;
  }
  if (db_create(path, 10, fields) != DB_OK) return false;
  DbTable t{};
  if (db_open(path, &t) != DB_OK) return false;
  const int64_t start = t.header_length;
  db_close(&t);

  int fd = host_file_open_rw(path);
  if (fd < 0) return false;
  std::vector<unsigned char> chunk(static_cast<size_t>(PER_WRITE) * RECORD_LENGTH);
  bool ok = host_file_seek(fd, start, SEEK_SET) == start;
  for (int32_t base = 0; ok && base < RECORDS; base += PER_WRITE) {
    for (int32_t i = 0; i < PER_WRITE; ++i) {
      unsigned char* rec = chunk.data() + static_cast<size_t>(i) * RECORD_LENGTH;
      int32_t n = base + i + 1;
      std::memset(rec, 'a' + n % 26, RECORD_LENGTH);
      rec[0] = n % 10 == 0 ? '*' : ' ';
      std::snprintf(reinterpret_cast<char*>(rec) + 1, 11, "%010d", n);
    }
    long len = static_cast<long>(chunk.size());
    ok = host_file_write(fd, chunk.data(), len) == len;
  }
  const unsigned char mark = EOF_MARK;
  ok = ok && host_file_write(fd, &mark, 1) == 1;
  // Record count 1,000,000 into header bytes 4-7.
  unsigned char count[4] = {static_cast<unsigned char>(RECORDS), static_cast<unsigned char>(RECORDS >> 8),
                            static_cast<unsigned char>(RECORDS >> 16), static_cast<unsigned char>(RECORDS >> 24)};
  ok = ok && host_file_seek(fd, 4, SEEK_SET) == 4 && host_file_write(fd, count, 4) == 4;
  return host_file_close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "/tmp/bench_pack.dbf";
  if (!build_table(path)) {
    std::fprintf(stderr, "cannot build %s\n", path);
    return 1;
  }
  DbTable t{};
  if (db_open(path, &t) != DB_OK) {
    std::fprintf(stderr, "cannot open %s\n", path);
    return 1;
  }
  struct timespec begin, end;
  clock_gettime(CLOCK_MONOTONIC, &begin);
  int r = db_pack(&t);
  clock_gettime(CLOCK_MONOTONIC, &end);
  int32_t left = db_reccount(&t);
  db_close(&t);
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("db_pack: result %d, %d of %d records left, %.3f s, peak RSS %ld KiB\n", r, left, RECORDS,
              static_cast<double>(end.tv_sec - begin.tv_sec) + (end.tv_nsec - begin.tv_nsec) / 1e9, usage.ru_maxrss);
  return r == DB_OK && left == RECORDS - RECORDS / 10 ? 0 : 1;
}

// Test-only program: runs the file work of one maintenance job without its
// screen, so that a test can kill it at any moment and look at the files.
//
//   pelmo_job_runner pack TABLE      open the table under its lock (as every
//                                    job opens its table), pack it in place,
//                                    close it
//   pelmo_job_runner copy SRC DST    make DST and its memo file, copy SRC's
//                                    records into it as the compacting copy
//                                    does (work file in the current
//                                    directory), close all four files
//
// Exit status 0 when the work completed, 1 with the failing result on
// standard error, 2 on a usage error.
#include <cstdio>
#include <cstring>

#include "db/memo.h"
#include "db/settle.h"
#include "db/table.h"
#include "host/file.h"
#include "jobs/copy.h"
#include "jobs/open_pair.h"

namespace {

int fail(const char* step, int result) {
  std::fprintf(stderr, "pelmo_job_runner: %s failed with result %d\n", step, result);
  return 1;
}

int run_pack(const char* path) {
  DbLockOutcome lock;
  const int fd = db_lock_table(path, HOST_OPEN_IN_PLACE, HOST_LOCK_EXCLUSIVE, 0, &lock);
  if (fd < 0) return fail("lock", lock.lock);
  DbTable table{};
  int r = db_open_fd(fd, &table);
  if (r != DB_OK) {
    host_file_close(fd);
    return fail("open", r);
  }
  r = db_pack(&table);
  if (r != DB_OK) return fail("pack", r);
  r = db_close(&table);
  return r == DB_OK ? 0 : fail("close", r);
}

int run_copy(const char* source, const char* target) {
  DbTable source_table{}, target_table{};
  DbMemo source_memo{}, target_memo{};
  int r = job_make_pair(target, &target_table, &target_memo);
  if (r != JOB_OK) return fail("make target", r);
  if ((r = job_open_pair(source, &source_table, &source_memo)) != JOB_OK) return fail("open source", r);
  CopyRun run;
  if ((r = job_copy_begin(&run, &source_table, &source_memo, &target_table, &target_memo,
                          db_reccount(&source_table))) != JOB_OK)
    return fail("open work file", run.stop.record);
  int status = COPY_MORE;
  while (status == COPY_MORE) status = job_copy_step(&run, 1000);
  if (status != COPY_DONE) return fail("copy", run.stop.record);
  db_close(&source_table);
  dbt_close(&source_memo);
  if ((r = db_close(&target_table)) != DB_OK) return fail("close target table", r);
  if ((r = dbt_close(&target_memo)) != DB_OK) return fail("close target memo", r);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "pack") == 0) return run_pack(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "copy") == 0) return run_copy(argv[2], argv[3]);
  std::fprintf(stderr, "usage: pelmo_job_runner pack TABLE | copy SRC DST\n");
  return 2;
}

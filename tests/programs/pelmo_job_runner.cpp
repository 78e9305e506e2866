// Test-only program: runs the file work of one maintenance job without its
// screen, so that a test can kill it at any moment and look at the files.
//
//   pelmo_job_runner pack TABLE      open the table, pack it, close it
//   pelmo_job_runner copy SRC DST    make DST and its memo file, copy SRC's
//                                    records into it as the compacting copy
//                                    does (work file in the current
//                                    directory), close all four files
//
// Exit status 0 when the work completed, 1 with the failing result on
// standard error, 2 on a usage error.
#include <cstdio>
#include <cstring>
#include <string>

#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "maint/copy_records.h"
#include "maint/handles.h"
#include "jobs/names.h"

namespace {

int fail(const char* step, int result) {
  std::fprintf(stderr, "pelmo_job_runner: %s failed with result %d\n", step, result);
  return 1;
}

int run_pack(const char* path) {
  DbTable table{};
  int r = db_open(path, &table);
  if (r != DB_OK) return fail("open", r);
  r = db_pack(&table);
  if (r != DB_OK) return fail("pack", r);
  r = db_close(&table);
  return r == DB_OK ? 0 : fail("close", r);
}

int run_copy(const char* source, const char* target) {
  int r = db_create(target, LAYOUT_FIELD_COUNT, LAYOUT_FIELDS);
  if (r != DB_OK) return fail("create target table", r);
  std::string target_memo = name_memo_of(target);
  r = dbt_create(target_memo.c_str());
  if (r != DB_OK) return fail("create target memo", r);
  if ((r = db_open(target, &copy_table)) != DB_OK) return fail("open target table", r);
  if ((r = dbt_open(target_memo.c_str(), &copy_memo)) != DB_OK) return fail("open target memo", r);
  if ((r = db_open(source, &main_table)) != DB_OK) return fail("open source table", r);
  if ((r = dbt_open(name_memo_of(source).c_str(), &main_memo)) != DB_OK) return fail("open source memo", r);
  if (db_reclen(&main_table) != LAYOUT_RECORD_LENGTH) return fail("record length", DB_ERR_FORMAT);
  r = copy_records(db_reccount(&main_table));
  if (r != DB_OK) return fail("copy", r);
  db_close(&main_table);
  dbt_close(&main_memo);
  if ((r = db_close(&copy_table)) != DB_OK) return fail("close target table", r);
  if ((r = dbt_close(&copy_memo)) != DB_OK) return fail("close target memo", r);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "pack") == 0) return run_pack(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "copy") == 0) return run_copy(argv[2], argv[3]);
  std::fprintf(stderr, "usage: pelmo_job_runner pack TABLE | copy SRC DST\n");
  return 2;
}

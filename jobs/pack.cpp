#include "jobs/pack.h"

#include <cstdio>
#include <vector>

#include "db/bytes.h"
#include "db/pair_replace.h"
#include "host/fault.h"
#include "host/file.h"
#include "host/signals.h"
#include "jobs/open_pair.h"

namespace {

// Records gathered before one write into the new file.
constexpr int BATCH_BYTES = 65536;

// The header bytes of table as the file holds them (its header length).
bool read_header(DbTable* table, std::vector<unsigned char>* header) {
  header->resize(static_cast<size_t>(static_cast<uint16_t>(table->header_length)));
  long n = static_cast<long>(header->size());
  return host_file_pread(db_fd(table), header->data(), n, 0) == n;
}

bool write_all(int fd, const std::vector<unsigned char>& bytes) {
  long n = static_cast<long>(bytes.size());
  return n == 0 || host_file_write(fd, bytes.data(), n) == n;
}

// Header and the records to keep into fd, the header counting them.
// Returns DB_OK or the first failing result.
int write_kept_records(DbTable* table, int fd, int32_t* kept) {
  std::vector<unsigned char> bytes;
  if (!read_header(table, &bytes)) return DB_ERR_IO;
  if (!write_all(fd, bytes)) return DB_ERR_IO;
  const size_t record = static_cast<size_t>(table->record_length);
  bytes.clear();
  bytes.reserve(BATCH_BYTES + record);
  std::vector<unsigned char> image(record);
  for (int32_t n = 1; n <= table->record_count; ++n) {
    int r = db_read(table, n, image.data() + 1);
    if (r != DB_OK) return r;
    if (table->current_flag != ' ') continue;
    image[0] = ' ';
    bytes.insert(bytes.end(), image.begin(), image.end());
    ++*kept;
    if (bytes.size() >= BATCH_BYTES) {
      if (!write_all(fd, bytes)) return DB_ERR_IO;
      bytes.clear();
    }
  }
  if (!write_all(fd, bytes)) return DB_ERR_IO;
  unsigned char count[4];
  le_put32(count, static_cast<uint32_t>(*kept));
  if (host_file_seek(fd, 4, SEEK_SET) != 4 || host_file_write(fd, count, 4) != 4) return DB_ERR_IO;
  return DB_OK;
}

}  // namespace

int job_pack_in_place(DbTable* table, int32_t slice, JobProgressFn progress, void* context) {
  TerminationHold hold;
  const int32_t total = db_reccount(table);
  unsigned char buffer[DB_PACK_BUFFER];
  DbPack pack;
  int r = db_pack_begin(&pack, table, buffer, DB_PACK_BUFFER);
  while (r == DB_OK && db_pack_more(&pack)) {
    r = db_pack_step(&pack, slice);
    if (progress) progress(context, pack.next - 1, total);
    fault_step(JOB_STEP_PACK_SLICE);
  }
  if (r == DB_OK) r = db_pack_end(&pack);
  return r;
}

int job_pack_check(const char* name, const DbTable* table, HostFileId* like, HostFileStamp* read) {
  if (!host_fd_id(db_fd(table), like) || !host_fd_is_name(db_fd(table), name) || !host_file_stamp(db_fd(table), read))
    return JOB_TABLE_NOT_OWN;
  if (!host_dir_writable(name)) return JOB_DIR_NOT_WRITABLE;
  return JOB_OK;
}

JobStop job_pack_beside(const char* name, DbTable* table, const HostFileId& like, const HostFileStamp& read,
                        int32_t* kept) {
  *kept = 0;
  // Why: the count is rewritten in the first 32 bytes, which a shorter
  // header would share with the records.
  if (table->record_length < 1 || table->record_count < 0 || static_cast<uint16_t>(table->header_length) < 32)
    return {JOB_RECORD_FAILED, DB_ERR_FORMAT};
  // The table alone is made anew: the memo file serves the packed table as
  // it stands.
  DbPairFiles files;
  files.memo = false;
  DbPairReplace pair;
  if (db_pair_begin(name, DB_PAIR_REPLACE, like, &pair, files) != 0) return {JOB_TABLE_NOT_REPLACED, DB_OK};
  const int fd = pair.table.fd;
  pair.table.fd = -1;
  int p = write_kept_records(table, fd, kept);
  // Why the engine's pack on the new file, which moves nothing there: it
  // dates the header and ends the file exactly as a pack in place does.
  DbTable packed{};
  if (p == DB_OK) p = db_open_fd(fd, &packed);
  if (p == DB_OK) {
    p = db_pack(&packed);
    int c = db_close(&packed);
    if (p == DB_OK) p = c;
  } else {
    host_file_close(fd);
  }
  JobStop stop;
  if (p != DB_OK) {
    stop = {JOB_RECORD_FAILED, p};
  } else if (db_pair_ready(&pair, like, like) != 0) {
    stop = {JOB_TABLE_NOT_REPLACED, DB_OK};
  } else {
    // The table checked unchanged directly before the rename, after the
    // last sync: a writer that takes no lock may have written while the
    // records were read, and its writes would be lost under the packed
    // table.
    switch (db_pair_put(&pair, &read, nullptr)) {
      case DB_PAIR_PUT: break;
      case DB_PAIR_CHANGED: stop = {JOB_TABLE_CHANGED, DB_OK}; break;
      default: stop = {JOB_TABLE_NOT_REPLACED, DB_OK}; break;
    }
  }
  db_pair_end(&pair);
  return stop;
}

JobStop job_pack_run_beside(const char* name, DbTable* table, DbMemo* memo, int32_t* kept) {
  *kept = 0;
  JobPairGuard opened(table, memo);
  HostFileId like{};
  HostFileStamp read{};
  const int code = job_pack_check(name, table, &like, &read);
  if (code != JOB_OK) return {code, DB_OK};
  TerminationHold hold;
  const JobStop stop = job_pack_beside(name, table, like, read, kept);
  job_close_pair(table, memo);
  return stop;
}

#include "pelmo/browse/data/source.h"

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <vector>

#include "db/memo.h"
#include "db/settle.h"
#include "host/error_reason.h"
#include "host/file_replace.h"
#include "pelmo/cli/commands.h"
#include "pelmo/record/layout_check.h"

namespace {

constexpr int SOURCELIST_AT = 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset;
// Records that lie this close together are read in one read with those
// between them.  Why: a read of 64 KB costs about what a few small ones do.
constexpr int32_t NEARBY = 320;
// How long the opening waits for another program's change to end.
constexpr double SETTLE_WAIT_SECONDS = 2;

}  // namespace

BrowseSource::~BrowseSource() { source_close(this); }

void source_close(BrowseSource* s) {
  db_close_read(&s->table);
  dbt_close_read(&s->memo);
}

int source_open(BrowseSource* s, const char* path, std::string* why) {
  // What a stopped job left is settled before a byte is read, as every
  // program of the suite does; a job at work on the database is waited for
  // a moment.
  switch (db_settle(path, SETTLE_WAIT_SECONDS, why)) {
    case DB_SETTLE_NONE:
    case DB_SETTLE_DONE: break;
    case DB_SETTLE_HELD: *why = "is in the middle of a change by another program; try again"; return PELMO_IN_USE;
    case DB_SETTLE_CANNOT: return PELMO_UNUSABLE;
  }
  // The new table is opened beside the one open now, which stays as it was
  // when the new one cannot be had.
  DbReadTable table{};
  const int got = db_open_read(path, &table);
  if (got != DB_OK) {
    *why = got == DB_ERR_EOF ? "is shorter than a table header"
           : errno == ENOENT ? "no such file"
                             : "cannot be read: " + host_error_reason(errno);
    return PELMO_UNUSABLE;
  }
  if (const std::string mismatch = layout_mismatch(table); !mismatch.empty()) {
    *why = "is no Pelmora table: " + mismatch;
    db_close_read(&table);
    return PELMO_UNUSABLE;
  }
  source_close(s);
  s->path = path;
  s->table = table;
  host_file_stamp(s->table.fd, &s->table_stamp);
  s->last = s->table.whole < LAYOUT_HELP_RECORD ? LAYOUT_HELP_RECORD : s->table.whole;
  s->has_caption = s->table.whole >= LAYOUT_CAPTION_RECORD && source_read(s, LAYOUT_CAPTION_RECORD, s->caption);
  s->names = field_names_of(s->has_caption ? s->caption + 1 : nullptr);
  s->may_write = host_file_writable_in_place(path) != 0;
  const std::string memo_name = name_memo_of(path);
  const int memo = dbt_open_read(memo_name.c_str(), &s->memo);
  s->memo_problem.clear();
  if (memo != DB_OK) {
    s->memo_problem = memo_name + (memo == DB_ERR_EOF ? " is shorter than a memo header" : ": cannot be read");
  } else {
    host_file_stamp(s->memo.fd, &s->memo_stamp);
  }
  return 0;
}

bool source_read(const BrowseSource* s, int64_t n, unsigned char* rec) {
  return n >= 1 && n <= s->table.whole && db_read_records(&s->table, n, 1, rec) == 1;
}

bool source_read_run(const BrowseSource* s, const int32_t* recs, int count, int* taken, RecordRun* run) {
  const int32_t first = recs[0];
  int j = 1;
  while (j < count && recs[j] - recs[j - 1] <= NEARBY && recs[j] - first < 4 * NEARBY) ++j;
  const int32_t end = recs[j - 1] + 1;
  if (first < 1 || end - 1 > s->table.whole) return false;
  s->span.resize(static_cast<size_t>(end - first) * LAYOUT_RECORD_LENGTH);
  if (db_read_records(&s->table, first, end - first, s->span.data()) != end - first) return false;
  *taken = j;
  *run = RecordRun{first, s->span.data()};
  return true;
}

bool source_read_many(const BrowseSource* s, const int32_t* recs, int count, unsigned char* out) {
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  // Why the look first: a batch of a view in record order is read as is.
  if (!std::is_sorted(recs, recs + count))
    std::sort(order.begin(), order.end(), [&](int a, int b) { return recs[a] < recs[b]; });
  std::vector<int32_t> sorted(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) sorted[static_cast<size_t>(k)] = recs[order[static_cast<size_t>(k)]];
  for (int i = 0; i < count;) {
    int taken = 0;
    RecordRun run;
    if (!source_read_run(s, sorted.data() + i, count - i, &taken, &run)) return false;
    for (int k = i; k < i + taken; ++k)
      std::copy_n(run.bytes + static_cast<size_t>(sorted[static_cast<size_t>(k)] - run.first) * LAYOUT_RECORD_LENGTH,
                  LAYOUT_RECORD_LENGTH,
                  out + static_cast<size_t>(order[static_cast<size_t>(k)]) * LAYOUT_RECORD_LENGTH);
    i += taken;
  }
  return true;
}

int source_memo(BrowseSource* s, const unsigned char* rec, const char** text, long* length, std::string* why) {
  *text = nullptr;
  *length = 0;
  int64_t block = 0;
  switch (dbt_parse_pointer(rec + SOURCELIST_AT, &block)) {
    case DBT_POINTER_BLANK: return 0;
    case DBT_POINTER_BLOCK: break;
    case DBT_POINTER_ZERO: *why = "SOURCELIST names block 0"; return -1;
    case DBT_POINTER_NOT_NUMBER: *why = "SOURCELIST is not a block number"; return -1;
  }
  if (s->memo.fd < 0) {
    *why = s->memo_problem;
    return -1;
  }
  if (block >= s->memo.next_block) {
    *why = "SOURCELIST names block " + std::to_string(block) + ", past the memo file's last text";
    return -1;
  }
  const int got = dbt_read_text(&s->memo, block, text, length);
  if (got == DB_OK) return 1;
  *why = got == DB_ERR_IO ? "the memo file cannot be read"
                          : "the memo text at block " + std::to_string(block) + " has no end mark";
  return -1;
}

bool source_changed_on_disk(const BrowseSource* s) {
  if (s->table.fd >= 0 && !host_file_unchanged(s->path.c_str(), s->table_stamp)) return true;
  if (s->memo.fd >= 0 && !host_file_unchanged(name_memo_of(s->path.c_str()).c_str(), s->memo_stamp)) return true;
  return false;
}

void source_restamp(BrowseSource* s) {
  if (s->table.fd >= 0) host_file_stamp(s->table.fd, &s->table_stamp);
  if (s->memo.fd >= 0) host_file_stamp(s->memo.fd, &s->memo_stamp);
}

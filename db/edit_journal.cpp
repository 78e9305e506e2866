#include "db/edit_journal.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "db/bytes.h"
#include "db/journal_kinds.h"
#include "db/layout.h"
#include "db/memo.h"
#include "db/table.h"
#include "host/fault.h"
#include "host/file.h"
#include "host/file_replace.h"
#include "host/file_sync.h"

namespace {

constexpr char KIND[] = "edit";
constexpr char COMMIT[] = "commit";
constexpr char TABLE_ADDED[] = "added to the table";
constexpr char MEMO_ADDED[] = "added to the memo file";

// Where both files ended when the edit began, as its first line says.
struct Ends {
  uint64_t table_device = 0, table_inode = 0;
  int64_t table_end = 0;
  uint64_t memo_device = 0, memo_inode = 0;  // 0: no memo file written
  int64_t memo_size = 0;
  int32_t memo_next = 0;
};

std::string begin_line(const Ends& e) {
  char line[256];
  std::snprintf(line, sizeof line,
                "%s %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId32, KIND,
                e.table_device, e.table_inode, e.table_end, e.memo_device, e.memo_inode, e.memo_size, e.memo_next);
  return line;
}

bool parse_begin(const std::string& line, Ends* e) {
  char tail = 0;
  return std::sscanf(line.c_str(),
                     "edit %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd32 "%c",
                     &e->table_device, &e->table_inode, &e->table_end, &e->memo_device, &e->memo_inode, &e->memo_size,
                     &e->memo_next, &tail) == 7 &&
         e->table_end > 0 && e->memo_size >= 0 && e->memo_next >= 0;
}

uint64_t check_sum(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The held writes, each its offset (8 bytes), its length (4) and its bytes.
std::string payload_of(const std::vector<DbEdit::Held>& held) {
  std::string out;
  for (const DbEdit::Held& h : held) {
    unsigned char head[12];
    le_put32(head, static_cast<uint32_t>(static_cast<uint64_t>(h.offset)));
    le_put32(head + 4, static_cast<uint32_t>(static_cast<uint64_t>(h.offset) >> 32));
    le_put32(head + 8, static_cast<uint32_t>(h.bytes.size()));
    out.append(reinterpret_cast<const char*>(head), sizeof head);
    out += h.bytes;
  }
  return out;
}

// The held writes of a payload; false when it does not read as one.
bool parse_payload(const std::string& payload, size_t count, std::vector<DbEdit::Held>* held) {
  size_t at = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(payload.data());
  for (size_t k = 0; k < count; ++k) {
    if (payload.size() - at < 12) return false;
    const uint64_t offset = le_get32(p + at) | static_cast<uint64_t>(le_get32(p + at + 4)) << 32;
    const uint32_t n = le_get32(p + at + 8);
    at += 12;
    if (payload.size() - at < n || offset > static_cast<uint64_t>(INT64_MAX)) return false;
    held->push_back({static_cast<int64_t>(offset), payload.substr(at, n)});
    at += n;
  }
  return at == payload.size();
}

// The held writes that the journal's bytes carry after a whole commit line;
// false when there is no whole commit (the edit was not made).
bool committed(const std::string& bytes, std::vector<DbEdit::Held>* held) {
  const std::string key = std::string("\n") + COMMIT + " ";
  const size_t at = bytes.find(key);
  if (at == std::string::npos) return false;
  const size_t line_end = bytes.find('\n', at + 1);
  if (line_end == std::string::npos) return false;
  size_t count = 0, length = 0;
  uint64_t sum = 0;
  char tail = 0;
  const std::string line = bytes.substr(at + 1, line_end - at - 1);
  if (std::sscanf(line.c_str(), "commit %zu %zu %" SCNx64 "%c", &count, &length, &sum, &tail) != 3) return false;
  if (bytes.size() - (line_end + 1) < length) return false;
  const std::string payload = bytes.substr(line_end + 1, length);
  return check_sum(payload) == sum && parse_payload(payload, count, held);
}

bool write_at(int fd, int64_t offset, const void* bytes, long n) {
  return host_file_seek(fd, offset, SEEK_SET) == offset && host_file_write(fd, bytes, n) == n;
}

bool write_held(int fd, const std::vector<DbEdit::Held>& held) {
  for (const DbEdit::Held& h : held)
    if (!write_at(fd, h.offset, h.bytes.data(), static_cast<long>(h.bytes.size()))) return false;
  return host_file_sync(fd) == 0;
}

// Both files as they ended when the edit began: the table cut after its
// counted records with its end mark, the memo file's next block and its
// size as they were (never shorter: what lay past its next block stays).
// A file not added to (fd -1) is left as it is.
bool cut_back(int table_fd, int64_t table_end, int memo_fd, int64_t memo_size, int32_t memo_next) {
  bool ok = table_fd < 0 || (host_file_seek(table_fd, table_end, SEEK_SET) == table_end && db_mark_end(table_fd) == 0 &&
                             host_file_sync(table_fd) == 0);
  if (memo_fd >= 0) {
    unsigned char next[4];
    le_put32(next, static_cast<uint32_t>(memo_next));
    ok = write_at(memo_fd, 0, next, 4) && host_file_seek(memo_fd, memo_size, SEEK_SET) == memo_size &&
         host_file_cut(memo_fd) == 0 && host_file_sync(memo_fd) == 0 && ok;
  }
  return ok;
}

// The file name holds, opened for writing without following a link, when it
// is the file device/inode; -1 else.
int open_same(const std::string& name, uint64_t device, uint64_t inode) {
  const int fd = host_file_open_flags(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
  HostFileId id{};
  if (fd >= 0 && host_fd_id(fd, &id) && id.device == device && id.inode == inode) return fd;
  const int error = fd >= 0 ? ENOENT : errno;
  if (fd >= 0) host_file_close(fd);
  errno = error;
  return -1;
}

// The edit as the journal has it, left for the next program to settle.
DbEditCommit leave_for_next(DbEdit* e) {
  db_journal_end(&e->journal, false);
  e->begun = false;
  return DB_EDIT_PENDING;
}

}  // namespace

std::string db_edit_damage(int table_fd, int64_t table_end, int memo_fd, int32_t memo_next) {
  const int64_t table_size = host_file_seek(table_fd, 0, SEEK_END);
  if (table_size < 0) return std::string("its size cannot be read: ") + std::strerror(errno);
  // Why one byte may follow: the end mark.  Why a torn record too: it is no
  // leftover of an edit (a killed edit's journal takes its own appends
  // back), so it is someone's data.
  if (table_size > table_end + 1) {
    const int64_t past = table_size - table_end;
    const int64_t whole = past / LAYOUT_RECORD_LENGTH;
    return (whole > 0 ? std::to_string(whole) + " whole record" + (whole == 1 ? "" : "s") + " (" +
                            std::to_string(past) + " bytes)"
                      : std::to_string(past) + " bytes") +
           " follow the records its header counts; nothing was written (run pelmo repair)";
  }
  if (memo_fd >= 0) {
    const int64_t memo_size = host_file_seek(memo_fd, 0, SEEK_END);
    if (memo_size < 0) return std::string("its memo file's size cannot be read: ") + std::strerror(errno);
    const int64_t next = memo_next;
    if (!(memo_size > (next - 1) * DBT_BLOCK && memo_size <= next * DBT_BLOCK + 1))
      return "its memo file's next free block (" + std::to_string(next) + ") does not fit its size (" +
             std::to_string(memo_size) + " bytes); nothing was written (run pelmo repair)";
  }
  return "";
}

int db_edit_begin(DbEdit* e, const char* table_name, int table_fd, int64_t table_end, int memo_fd, int32_t memo_next) {
  e->held.clear();
  e->held_at.clear();
  e->longest = 0;
  e->begun = false;
  e->table_added = e->memo_added = false;
  e->table_fd = table_fd;
  e->memo_fd = memo_fd;
  e->table_end = table_end;
  e->memo_next = memo_next;
  Ends ends;
  HostFileId table{}, memo{};
  if (!host_fd_id(table_fd, &table)) return -1;
  ends.table_device = table.device;
  ends.table_inode = table.inode;
  ends.table_end = table_end;
  if (memo_fd >= 0) {
    if (!host_fd_id(memo_fd, &memo)) return -1;
    e->memo_size = host_file_seek(memo_fd, 0, SEEK_END);
    if (e->memo_size < 0) return -1;
    ends.memo_device = memo.device;
    ends.memo_inode = memo.inode;
    ends.memo_size = e->memo_size;
    ends.memo_next = memo_next;
  }
  if (db_journal_begin(table_name, table, begin_line(ends), &e->journal) != 0) return -1;
  e->begun = true;
  fault_step(DB_EDIT_STEP_BEGUN);
  return 0;
}

int db_edit_appending(DbEdit* e, bool table, bool memo) {
  if (!e->begun) return -1;
  // Why before the bytes: a kill after the first of them finds the line.
  if (table && !e->table_added) {
    if (db_journal_add(&e->journal, TABLE_ADDED, false) != 0) return -1;
    e->table_added = true;
  }
  if (memo && !e->memo_added) {
    if (db_journal_add(&e->journal, MEMO_ADDED, false) != 0) return -1;
    e->memo_added = true;
  }
  return 0;
}

void db_edit_hold(DbEdit* e, int64_t offset, const void* bytes, long n) {
  if (n <= 0) return;
  e->held_at.emplace(offset, e->held.size());
  e->held.push_back({offset, std::string(static_cast<const char*>(bytes), static_cast<size_t>(n))});
  if (n > e->longest) e->longest = n;
}

void db_edit_overlay(const DbEdit* e, int64_t offset, void* bytes, long n) {
  auto* out = static_cast<char*>(bytes);
  // Why by where they start: a read looks at the few writes that can meet
  // it, not at every one held (a mark of a million records reads each).
  std::vector<size_t> meeting;
  for (auto it = e->held_at.lower_bound(offset - e->longest + 1); it != e->held_at.end() && it->first < offset + n;
       ++it)
    meeting.push_back(it->second);
  std::sort(meeting.begin(), meeting.end());
  for (size_t k : meeting) {
    const DbEdit::Held& h = e->held[k];
    const int64_t from = h.offset > offset ? h.offset : offset;
    const int64_t h_end = h.offset + static_cast<int64_t>(h.bytes.size());
    const int64_t to = h_end < offset + n ? h_end : offset + n;
    if (from < to)
      std::memcpy(out + (from - offset), h.bytes.data() + (from - h.offset), static_cast<size_t>(to - from));
  }
}

DbEditCommit db_edit_commit(DbEdit* e) {
  if (!e->begun) return DB_EDIT_MADE;
  // What was appended first: no record may name a text, or count a record,
  // that is not on the disk.  Why only a file added to: a sync of a file
  // with nothing new still waits for the disk.
  if ((e->memo_added && host_file_sync(e->memo_fd) != 0) || (e->table_added && host_file_sync(e->table_fd) != 0)) {
    db_edit_take_back(e);
    return DB_EDIT_UNMADE;
  }
  fault_step(DB_EDIT_STEP_FORCED);
  const std::string payload = payload_of(e->held);
  char line[128];
  std::snprintf(line, sizeof line, "%s %zu %zu %" PRIx64 "\n", COMMIT, e->held.size(), payload.size(),
                check_sum(payload));
  const int64_t before = db_journal_size(&e->journal);
  const bool whole = before >= 0 && db_journal_add_bytes(&e->journal, line + payload, false) == 0;
  if (!whole || db_journal_force(&e->journal) != 0) {
    const int error = errno;  // for the caller's message (EFBIG: too long)
    // Why the journal first: a commit in it, whole by chance, would make the
    // next program write records that name texts the take-back cut away.
    if (before >= 0 && db_journal_cut(&e->journal, before) == 0) {
      db_edit_take_back(e);
      errno = error;
      return DB_EDIT_UNMADE;
    }
    // The journal decides, for the next program: a commit not whole there
    // is taken back, a whole one is made.
    leave_for_next(e);
    return whole ? DB_EDIT_PENDING : DB_EDIT_UNMADE;
  }
  fault_step(DB_EDIT_STEP_COMMITTED);
  // Why the journal stays when a write fails: the edit is made; the next
  // program writes it.
  if (!write_held(e->table_fd, e->held)) return leave_for_next(e);
  fault_step(DB_EDIT_STEP_WRITTEN);
  db_journal_end(&e->journal, true);
  e->begun = false;
  fault_step(DB_EDIT_STEP_ENDED);
  return DB_EDIT_MADE;
}

int db_edit_take_back(DbEdit* e) {
  if (!e->begun) return 0;
  e->held.clear();
  e->held_at.clear();
  const bool cut = cut_back(e->table_added ? e->table_fd : -1, e->table_end, e->memo_added ? e->memo_fd : -1,
                            e->memo_size, e->memo_next);
  db_journal_end(&e->journal, cut);
  e->begun = false;
  return cut ? 0 : -1;
}

DbSettle db_edit_settle(const char* table_name, const DbJournalLeft& left, std::string* why) {
  Ends ends;
  if (!parse_begin(left.lines[0], &ends)) {
    *why = "its journal is of a kind this program does not know";
    return DB_SETTLE_CANNOT;
  }
  const int table_fd = open_same(table_name, ends.table_device, ends.table_inode);
  if (table_fd < 0) {
    *why = errno == EACCES || errno == EROFS || errno == EPERM
               ? "a job that was stopped left its journal, and this program may not write the table to finish that job"
               : "its journal names a table that is no longer there";
    return DB_SETTLE_CANNOT;
  }
  HostFileGuard table(table_fd);
  HostFileId table_id{};
  host_fd_id(table_fd, &table_id);
  // Why the owner is looked at: only a journal of the table's owner, or of
  // this program's own user, says what to write into the table.
  if (left.id.owner != table_id.owner && left.id.owner != host_new_file_like().owner) {
    *why = "its journal belongs to another user than the table";
    return DB_SETTLE_CANNOT;
  }
  std::vector<DbEdit::Held> held;
  if (committed(left.bytes, &held)) {
    if (!write_held(table_fd, held)) {
      *why = "the change its journal holds cannot be written into the table";
      return DB_SETTLE_CANNOT;
    }
    return DB_SETTLE_DONE;
  }
  // The lines before the commit's say which files were added to.
  bool table_added = false, memo_added = false;
  for (size_t k = 1; k < left.lines.size(); ++k) {
    if (left.lines[k].compare(0, std::strlen(COMMIT), COMMIT) == 0) break;
    table_added = table_added || left.lines[k] == TABLE_ADDED;
    memo_added = memo_added || left.lines[k] == MEMO_ADDED;
  }
  HostFileGuard memo(-1);
  if (memo_added && ends.memo_inode != 0) {
    memo.fd = open_same(name_memo_of(table_name), ends.memo_device, ends.memo_inode);
    if (memo.fd < 0) {
      *why =
          "a job that was stopped left its journal, and this program may not write the memo file to take that job back";
      return DB_SETTLE_CANNOT;
    }
  }
  if (!cut_back(table_added ? table_fd : -1, ends.table_end, memo.fd, ends.memo_size, ends.memo_next)) {
    *why = "the files cannot be cut back to where its journal says they ended";
    return DB_SETTLE_CANNOT;
  }
  return DB_SETTLE_DONE;
}

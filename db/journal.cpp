#include "db/journal.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "host/file.h"
#include "host/file_lock.h"
#include "host/file_sync.h"

namespace {

// How often a journal is looked for again that moved while its lock was
// waited for.
constexpr int TAKE_TRIES = 4;

bool write_line(int fd, const std::string& line) {
  std::string bytes = line;
  bytes.push_back('\n');
  const long n = static_cast<long>(bytes.size());
  return host_file_write(fd, bytes.data(), n) == n;
}

// True when bytes, which hold no line feed, can be the start of a first line
// that a stop cut off: a piece of it, or nothing but zero bytes (a file whose
// size reached the disk before its bytes did).
bool cut_first_line(const std::string& bytes) {
  if (bytes.find_first_not_of('\0') == std::string::npos) return true;
  return std::string(DB_JOURNAL_FIRST_LINE).compare(0, bytes.size(), bytes) == 0;
}

// Read the whole journal open on fd into left's lines.  false when it is no
// journal of this system.
bool read_lines(int fd, DbJournalLeft* left) {
  const int64_t size = host_file_seek(fd, 0, SEEK_END);
  if (size < 0 || size > DB_JOURNAL_LONGEST) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0 && host_file_pread(fd, bytes.data(), static_cast<long>(size), 0) != static_cast<long>(size))
    return false;
  left->lines.clear();
  left->bytes = bytes;
  size_t start = 0;
  bool first = true;
  for (;;) {
    const size_t end = bytes.find('\n', start);
    if (end == std::string::npos) break;
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (first) {
      if (line != DB_JOURNAL_FIRST_LINE) return false;
      first = false;
      continue;
    }
    left->lines.push_back(std::move(line));
  }
  return !first || cut_first_line(bytes.substr(start));
}

// The journal at name, opened for reading only, tells whether another
// program holds it.
DbJournalFound held_or_locked_out(const std::string& name) {
  const int fd = host_file_open_flags(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
  if (fd < 0) return errno == ENOENT ? DB_JOURNAL_NONE : DB_JOURNAL_LOCKED_OUT;
  const HostLockResult probe = host_lock_probe(fd, HOST_LOCK_EXCLUSIVE);
  host_file_close(fd);
  return probe == HOST_LOCK_BUSY ? DB_JOURNAL_HELD : DB_JOURNAL_LOCKED_OUT;
}

}  // namespace

std::string db_journal_name(const char* table_name) { return std::string(table_name) + DB_JOURNAL_SUFFIX; }

int db_journal_begin(const char* table_name, const HostFileId& like, const std::string& line, DbJournal* j) {
  j->locked = false;
  const std::string name = db_journal_name(table_name);
  if (host_replace_begin_at(name.c_str(), &j->file) != 0) return -1;
  // Why busy counts as a failure: a file this program has just made can be
  // locked by another only if that one took it the moment it appeared.
  j->locked = host_lock_fd(j->file.fd, HOST_LOCK_EXCLUSIVE, 0) == HOST_LOCK_TAKEN;
  if (!j->locked || host_replace_give(&j->file, like) != 0 || !write_line(j->file.fd, DB_JOURNAL_FIRST_LINE) ||
      !write_line(j->file.fd, line)) {
    const int error = errno;
    db_journal_end(j, true);
    errno = error;
    return -1;
  }
  return 0;
}

int db_journal_add(DbJournal* j, const std::string& line, bool force) {
  return db_journal_add_bytes(j, line + "\n", force);
}

int db_journal_add_bytes(DbJournal* j, const std::string& bytes, bool force) {
  const long n = static_cast<long>(bytes.size());
  if (j->file.fd < 0) return -1;
  // Why before the write: a journal that no reader takes would make the
  // database unusable.
  const int64_t size = host_file_seek(j->file.fd, 0, SEEK_END);
  if (size < 0) return -1;
  if (size + static_cast<int64_t>(bytes.size()) > DB_JOURNAL_LONGEST) {
    errno = EFBIG;
    return -1;
  }
  if (host_file_write(j->file.fd, bytes.data(), n) != n) return -1;
  return force ? db_journal_force(j) : 0;
}

int64_t db_journal_size(DbJournal* j) { return j->file.fd < 0 ? -1 : host_file_seek(j->file.fd, 0, SEEK_END); }

int db_journal_cut(DbJournal* j, int64_t size) {
  return j->file.fd >= 0 && host_file_seek(j->file.fd, size, SEEK_SET) == size && host_file_cut(j->file.fd) == 0 ? 0
                                                                                                                 : -1;
}

int db_journal_force(DbJournal* j) {
  if (j->file.fd < 0 || host_file_sync(j->file.fd) != 0) return -1;
  // Why the directory too: the journal was made new, and a journal whose name
  // did not reach the disk is no journal after a stop of the system.
  host_sync_dir_of(j->file.name.c_str());
  return 0;
}

void db_journal_end(DbJournal* j, bool remove) {
  if (j->file.fd >= 0) {
    // Why put: a journal that is to stay is not removed by the drop below.
    if (!remove) j->file.put = true;
    host_replace_drop(&j->file);
    // The lock goes with the last descriptor of the journal.
    host_file_close(j->file.fd);
    j->file.fd = -1;
  }
  j->locked = false;
}

DbJournalFound db_journal_take(const char* table_name, double wait_seconds, DbJournalLeft* left) {
  *left = DbJournalLeft{};
  left->name = db_journal_name(table_name);
  for (int tries = 0; tries < TAKE_TRIES; ++tries) {
    // Why a look first: no journal is the rule, and a look is no open, so
    // that the open of every database costs no more than it did.
    if (!host_path_exists(left->name.c_str())) return DB_JOURNAL_NONE;
    const int fd = host_file_open_flags(left->name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
      left->error = errno;
      if (errno == ENOENT) return DB_JOURNAL_NONE;
      if (errno == ELOOP || errno == EISDIR || errno == ENXIO) return DB_JOURNAL_STRANGE;
      return held_or_locked_out(left->name);
    }
    HostFileGuard open(fd);
    if (!host_fd_id(fd, &left->id) || !host_fd_is_plain(fd)) return DB_JOURNAL_STRANGE;
    const HostLockResult lock = host_lock_fd(fd, HOST_LOCK_EXCLUSIVE, wait_seconds);
    if (lock == HOST_LOCK_BUSY) return DB_JOURNAL_HELD;
    if (lock != HOST_LOCK_TAKEN) {
      left->error = errno;
      return DB_JOURNAL_LOCKED_OUT;
    }
    // Why again: the program that held it may have settled and removed it.
    if (!host_fd_is_name(fd, left->name.c_str())) continue;
    if (!read_lines(fd, left)) return DB_JOURNAL_STRANGE;
    left->fd = open.release();
    return DB_JOURNAL_OPEN;
  }
  return DB_JOURNAL_HELD;
}

void db_journal_settled(DbJournalLeft* left) {
  if (left->fd < 0) return;
  host_remove_own(left->name.c_str(), left->fd);
  host_sync_dir_of(left->name.c_str());
  db_journal_leave(left);
}

void db_journal_leave(DbJournalLeft* left) {
  if (left->fd >= 0) host_file_close(left->fd);
  left->fd = -1;
}

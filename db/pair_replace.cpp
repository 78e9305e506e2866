#include "db/pair_replace.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "db/journal_kinds.h"
#include "db/memo.h"
#include "db/settle.h"
#include "host/fault.h"
#include "host/file.h"

namespace {

constexpr char KIND_REPLACE[] = "pair replace";
constexpr char KIND_NEW[] = "pair new";
constexpr int WITH_NAMES = 1000;

// The journal's first line: the kind, the one file made when only one is,
// and the companion's suffix ("pair replace table with .kept").
std::string kind_line(const DbPairReplace& p) {
  std::string line = p.mode == DB_PAIR_NEW ? KIND_NEW : KIND_REPLACE;
  if (!p.files.memo) line += " table";
  if (!p.files.table) line += " memo";
  if (!p.with_suffix.empty()) line += " with " + p.with_suffix;
  return line;
}

// A suffix a companion may have: a dot, then letters and digits, so that
// the name a journal gives can lead nowhere but beside the table.
bool suffix_ok(const std::string& s) {
  if (s.size() < 2 || s.size() > 16 || s[0] != '.') return false;
  for (size_t i = 1; i < s.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// A first line read back: its kind, files and companion.  False for a line
// this program does not know.
bool parse_kind(const std::string& line, DbPairMode* mode, DbPairFiles* files, std::string* with) {
  std::string rest;
  if (line.compare(0, sizeof KIND_REPLACE - 1, KIND_REPLACE) == 0) {
    *mode = DB_PAIR_REPLACE;
    rest = line.substr(sizeof KIND_REPLACE - 1);
  } else if (line.compare(0, sizeof KIND_NEW - 1, KIND_NEW) == 0) {
    *mode = DB_PAIR_NEW;
    rest = line.substr(sizeof KIND_NEW - 1);
  } else {
    return false;
  }
  *files = DbPairFiles{};
  with->clear();
  if (*mode == DB_PAIR_REPLACE && rest.compare(0, 6, " table") == 0 && (rest.size() == 6 || rest[6] == ' ')) {
    files->memo = false;
    rest.erase(0, 6);
  } else if (*mode == DB_PAIR_REPLACE && rest.compare(0, 5, " memo") == 0 && (rest.size() == 5 || rest[5] == ' ')) {
    files->table = false;
    rest.erase(0, 5);
  }
  if (rest.compare(0, 6, " with ") == 0) {
    *with = rest.substr(6);
    if (!suffix_ok(*with)) return false;
    rest.clear();
  }
  return rest.empty();
}

// The ready line: the device, the new table's and memo file's inodes (0 for
// a file not made), and the companion's when there is one.
std::string ready_line(const DbPairReplace& p) {
  char line[128];
  std::snprintf(line, sizeof line, "ready %" PRIu64 " %" PRIu64 " %" PRIu64,
                p.files.table ? p.table.made.device : p.memo.made.device, p.files.table ? p.table.made.inode : 0,
                p.files.memo ? p.memo.made.inode : 0);
  std::string out = line;
  if (!p.with_suffix.empty()) out += " " + std::to_string(p.with.made.inode);
  return out;
}

// The files a ready line names, all on one device.
struct Ready {
  uint64_t device = 0, table = 0, memo = 0, with = 0;
};
bool parse_ready(const std::string& line, bool has_with, Ready* r) {
  char tail = 0;
  if (has_with)
    return std::sscanf(line.c_str(), "ready %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 "%c", &r->device, &r->table,
                       &r->memo, &r->with, &tail) == 4;
  return std::sscanf(line.c_str(), "ready %" SCNu64 " %" SCNu64 " %" SCNu64 "%c", &r->device, &r->table, &r->memo,
                     &tail) == 3;
}

// 1 when name holds (without a symbolic link) the file device/inode.
bool holds(const std::string& name, uint64_t device, uint64_t inode, HostFileId* id) {
  return host_name_id(name.c_str(), id) && id->device == device && id->inode == inode;
}

std::string with_temp_of(const std::string& table_name, const std::string& suffix) {
  return table_name + suffix + DB_PAIR_SUFFIX;
}

// The suffix of the nth name a companion may take: SUFFIX, SUFFIX.2, ...
std::string with_suffix_at(const std::string& suffix, int n) {
  return n == 1 ? suffix : suffix + "." + std::to_string(n);
}

// Give the companion the first free name of table_name + suffix, ...: the
// one made here (made), or the one at temp that a stopped job left.  The
// suffix taken, or "" when none could be taken (errno).
std::string name_with(const std::string& table_name, const std::string& suffix, const std::string& temp,
                      HostReplace* made) {
  for (int n = 1; n <= WITH_NAMES; ++n) {
    const std::string s = with_suffix_at(suffix, n);
    const std::string name = table_name + s;
    if (made ? host_replace_rename(made, name.c_str(), true) == 0
             : host_file_put_in_place(temp.c_str(), name.c_str(), false) == 0)
      return s;
    if (errno != EEXIST) return "";
  }
  errno = EEXIST;
  return "";
}

// Start of a replacement: the journal and the new files made and locked.
int begin_once(const char* table_name, const HostFileId& like, DbPairReplace* p) {
  if (db_journal_begin(table_name, like, kind_line(*p), &p->journal) != 0) return -1;
  fault_step(DB_PAIR_STEP_BEGUN);
  const std::string table_temp = p->table_name + DB_PAIR_SUFFIX, memo_temp = p->memo_name + DB_PAIR_SUFFIX;
  // Why each is locked at once: from here on the file can be reached by a
  // name, and it must be locked before it gets the database's.
  const bool made = (!p->files.table || (host_replace_begin_at(table_temp.c_str(), &p->table) == 0 &&
                                         host_lock_fd(p->table.fd, HOST_LOCK_EXCLUSIVE, 0) == HOST_LOCK_TAKEN)) &&
                    (!p->files.memo || (host_replace_begin_at(memo_temp.c_str(), &p->memo) == 0 &&
                                        host_lock_fd(p->memo.fd, HOST_LOCK_EXCLUSIVE, 0) == HOST_LOCK_TAKEN)) &&
                    (p->with_suffix.empty() ||
                     host_replace_begin_at(with_temp_of(p->table_name, p->with_suffix).c_str(), &p->with) == 0);
  if (!made) {
    const int error = errno;
    // Why the descriptors too: the caller gets none of them.
    for (HostReplace* r : {&p->table, &p->memo, &p->with}) {
      if (r->fd >= 0) host_file_close(r->fd);
      r->fd = -1;
    }
    db_pair_end(p);
    errno = error;
    return -1;
  }
  fault_step(DB_PAIR_STEP_MADE);
  return 0;
}

void start(const char* table_name, DbPairMode mode, const DbPairFiles& files, DbPairReplace* p) {
  *p = DbPairReplace{};
  p->table_name = table_name;
  p->memo_name = name_memo_of(table_name);
  p->mode = mode;
  p->files = files;
  if (mode == DB_PAIR_NEW || (!files.table && !files.memo)) p->files.table = p->files.memo = true;
  p->files.with = nullptr;
  if (files.with) p->with_suffix = files.with;
}

}  // namespace

int db_pair_begin(const char* table_name, DbPairMode mode, const HostFileId& like, DbPairReplace* p,
                  const DbPairFiles& files) {
  if (files.with && !suffix_ok(files.with)) {
    errno = EINVAL;
    return -1;
  }
  start(table_name, mode, files, p);
  if (begin_once(table_name, like, p) == 0) return 0;
  // A journal that a stopped job left (of a new database, whose table never
  // got its name, nobody else settles): settled, then tried once more.
  if (errno != EEXIST || db_settle(table_name, 0, nullptr) != DB_SETTLE_DONE) return -1;
  start(table_name, mode, files, p);
  return begin_once(table_name, like, p);
}

std::string db_pair_blocker(const char* table_name, const char* with) {
  std::vector<std::string> temps = {std::string(table_name) + DB_PAIR_SUFFIX, name_memo_of(table_name) + DB_PAIR_SUFFIX};
  if (with) temps.push_back(with_temp_of(table_name, with));
  for (const std::string& temp : temps)
    if (host_path_exists(temp.c_str())) return temp;
  return "";
}

std::string db_pair_with_free(const char* table_name, const char* with) {
  for (int n = 1; n <= WITH_NAMES; ++n) {
    const std::string s = with_suffix_at(with, n);
    if (!host_path_exists((std::string(table_name) + s).c_str())) return s;
  }
  return "";
}

int db_pair_ready(DbPairReplace* p, const HostFileId& like_table, const HostFileId& like_memo) {
  if ((p->files.table && host_replace_ready(&p->table, like_table) != 0) ||
      (p->files.memo && host_replace_ready(&p->memo, like_memo) != 0) ||
      (!p->with_suffix.empty() && host_replace_ready(&p->with, like_table) != 0))
    return -1;
  fault_step(DB_PAIR_STEP_FORCED);
  if (db_journal_add(&p->journal, ready_line(*p), true) != 0) return -1;
  p->ready = true;
  fault_step(DB_PAIR_STEP_READY);
  return 0;
}

namespace {

// Step 4 of a new database: the memo file first, then the table, neither
// over anything that has its name.  Why this order: a table under its name
// always has its memo file, so that no program ever meets a new table
// without one; a kill between the two leaves a memo file that the journal
// names and no table, which the next program takes back (db_pair_settle).
DbPairPut put_new(DbPairReplace* p) {
  if (host_replace_rename(&p->memo, p->memo_name.c_str(), true) != 0)
    return errno == EEXIST ? DB_PAIR_NAMES_TAKEN : DB_PAIR_NOT_PUT;
  p->memo_put = true;
  fault_step(DB_PAIR_STEP_MEMO_PUT);
  if (host_replace_rename(&p->table, p->table_name.c_str(), true) != 0) {
    const int error = errno;
    // The memo file goes again, so that no memo file of this job stands
    // without its table.  Only the file made here: whatever else the memo
    // name holds by now stays.
    if (!host_fd_is_name(p->memo.own_fd, p->memo_name.c_str()) || host_remove_own(p->memo_name.c_str(), p->memo.own_fd))
      p->memo_put = false;
    host_sync_dir_of(p->table_name.c_str());
    return error == EEXIST ? DB_PAIR_NAMES_TAKEN : DB_PAIR_NOT_PUT;
  }
  p->table_put = true;
  host_sync_dir_of(p->table_name.c_str());
  fault_step(DB_PAIR_STEP_TABLE_PUT);
  return DB_PAIR_PUT;
}

// Step 4 in place: the new table over the table's name, at once the new
// memo file over the memo name (each as far as it was made).
DbPairPut put_in_place(DbPairReplace* p, const HostFileStamp* old_table, const HostFileStamp* old_memo) {
  // Why here, after the last sync: a writer that takes no lock may have
  // written meanwhile, and its writes would be lost under the new files.
  if ((old_table && !host_file_unchanged(p->table_name.c_str(), *old_table)) ||
      (old_memo && !host_file_unchanged(p->memo_name.c_str(), *old_memo)))
    return DB_PAIR_CHANGED;
  if (p->files.table) {
    if (host_replace_rename(&p->table, p->table_name.c_str(), false) != 0) return DB_PAIR_NOT_PUT;
    p->table_put = true;
    fault_step(DB_PAIR_STEP_TABLE_PUT);
  }
  if (p->files.memo) {
    if (host_replace_rename(&p->memo, p->memo_name.c_str(), false) != 0) {
      if (!p->files.table) return DB_PAIR_NOT_PUT;
      host_sync_dir_of(p->table_name.c_str());
      return DB_PAIR_HALF;
    }
    p->memo_put = true;
  }
  host_sync_dir_of(p->table_name.c_str());
  if (p->files.memo) fault_step(DB_PAIR_STEP_MEMO_PUT);
  return DB_PAIR_PUT;
}

}  // namespace

DbPairPut db_pair_put(DbPairReplace* p, const HostFileStamp* old_table, const HostFileStamp* old_memo) {
  if (!p->ready) return DB_PAIR_NOT_PUT;
  const DbPairPut put = p->mode == DB_PAIR_NEW ? put_new(p) : put_in_place(p, old_table, old_memo);
  if (put != DB_PAIR_PUT || p->with_suffix.empty()) return put;
  const std::string taken = name_with(p->table_name, p->with_suffix, p->with.name, &p->with);
  if (taken.empty()) return DB_PAIR_WITH_UNNAMED;
  p->with_put = true;
  p->with_name = p->table_name + taken;
  host_sync_dir_of(p->table_name.c_str());
  fault_step(DB_PAIR_STEP_WITH_PUT);
  return DB_PAIR_PUT;
}

void db_pair_end(DbPairReplace* p) {
  const bool put = p->table_put || p->memo_put;
  const bool whole =
      put && p->table_put == p->files.table && p->memo_put == p->files.memo && (p->with_suffix.empty() || p->with_put);
  if (whole) {
    db_journal_end(&p->journal, true);
    fault_step(DB_PAIR_STEP_ENDED);
  }
  // Half: a replacement's new table without its memo file, a new
  // database's memo file that could not be taken back without its table,
  // or a database in place whose companion has no name yet.  Why marked
  // put: where the new database has its first name (its table, or the memo
  // file made alone), the next program finishes the replacement, putting
  // the new memo file in place and naming the companion, as the journal,
  // which stays too, says.
  const bool half = put && !whole;
  if (half && (p->files.table ? p->table_put : p->memo_put)) p->memo.put = p->with.put = true;
  host_replace_drop(&p->table);
  host_replace_drop(&p->memo);
  host_replace_drop(&p->with);
  db_journal_end(&p->journal, !half);
}

DbSettle db_pair_settle(const char* table_name, const DbJournalLeft& left, std::string* why) {
  DbPairMode mode = DB_PAIR_REPLACE;
  DbPairFiles files;
  std::string with;
  if (!parse_kind(left.lines[0], &mode, &files, &with)) {
    *why = "its journal is of a kind this program does not know";
    return DB_SETTLE_CANNOT;
  }
  const bool free_names = mode == DB_PAIR_NEW;
  const std::string table_name_s = table_name, memo_name = name_memo_of(table_name);
  const std::string table_temp = table_name_s + DB_PAIR_SUFFIX, memo_temp = memo_name + DB_PAIR_SUFFIX;
  const std::string with_temp = with.empty() ? "" : with_temp_of(table_name_s, with);
  const uint32_t maker = left.id.owner;
  Ready ready;
  const bool is_ready = left.lines.size() >= 2 && parse_ready(left.lines[1], !with.empty(), &ready);
  // The file whose name tells whether the new database is in place: the
  // table, or the memo file when it alone was made.
  const std::string& first = files.table ? table_name_s : memo_name;
  const uint64_t first_inode = files.table ? ready.table : ready.memo;
  HostFileId at{};
  bool in_place = is_ready && holds(first, ready.device, first_inode, &at);
  if (in_place) {
    // The new table has its name: the memo file follows it.  Why the owner
    // is looked at: only a journal of the table's owner, or of this
    // program's own user, names the memo file that joins the table.
    if (at.owner != maker && maker != host_new_file_like().owner) {
      *why = "its journal belongs to another user than the table";
      return DB_SETTLE_CANNOT;
    }
    HostFileId memo{};
    if (files.table && files.memo && !holds(memo_name, ready.device, ready.memo, &memo)) {
      if (!holds(memo_temp, ready.device, ready.memo, &memo) || memo.owner != maker) {
        *why = "the new memo file that its journal names is gone";
        return DB_SETTLE_CANNOT;
      }
      if (host_file_put_in_place(memo_temp.c_str(), memo_name.c_str(), !free_names) != 0) {
        const int error = errno;
        // A new database whose memo name was taken meanwhile: its table
        // goes, as the job would have removed it.
        if (!free_names || error != EEXIST || !host_remove_made_by(table_name, maker)) {
          *why = std::string("the new memo file that its journal names cannot be put in place (") +
                 std::strerror(error) + ")";
          return DB_SETTLE_CANNOT;
        }
        host_remove_made_by(memo_temp.c_str(), maker);
        in_place = false;
      }
      host_sync_dir_of(table_name);
    }
  }
  HostFileId left_file{};
  if (in_place && !with.empty() && holds(with_temp, ready.device, ready.with, &left_file) &&
      left_file.owner == maker) {
    // The companion follows the new database (it may have its name already).
    if (name_with(table_name_s, with, with_temp, nullptr).empty()) {
      *why = std::string("the file that goes with its new database cannot be given its name (") +
             std::strerror(errno) + ")";
      return DB_SETTLE_CANNOT;
    }
    host_sync_dir_of(table_name);
  }
  if (!in_place) {
    // The old database stays: the new files, as far as they were made, go.
    if (files.table && (!is_ready || holds(table_temp, ready.device, ready.table, &left_file)))
      host_remove_made_by(table_temp.c_str(), maker);
    if (files.memo && (!is_ready || holds(memo_temp, ready.device, ready.memo, &left_file)))
      host_remove_made_by(memo_temp.c_str(), maker);
    if (!with.empty() && (!is_ready || holds(with_temp, ready.device, ready.with, &left_file)))
      host_remove_made_by(with_temp.c_str(), maker);
    // A new database stopped between its renames: its memo file has its
    // name, its table not.  It goes too, but only the very file the journal
    // names, of one name and of the journal's owner: a memo file that
    // another program put at the name stays.
    if (free_names && is_ready && holds(memo_name, ready.device, ready.memo, &left_file))
      host_remove_made_by(memo_name.c_str(), maker);
    host_sync_dir_of(table_name);
  }
  return DB_SETTLE_DONE;
}

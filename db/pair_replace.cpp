#include "db/pair_replace.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "db/journal_kinds.h"
#include "db/memo.h"
#include "db/settle.h"
#include "host/fault.h"
#include "host/file.h"

namespace {

constexpr char KIND_REPLACE[] = "pair replace";
constexpr char KIND_NEW[] = "pair new";

std::string ready_line(const HostReplace& table, const HostReplace& memo) {
  char line[96];
  std::snprintf(line, sizeof line, "ready %" PRIu64 " %" PRIu64 " %" PRIu64, table.made.device, table.made.inode,
                memo.made.inode);
  return line;
}

// The files a ready line names, all on one device.
struct Ready {
  uint64_t device = 0, table = 0, memo = 0;
};
bool parse_ready(const std::string& line, Ready* r) {
  char tail = 0;
  return std::sscanf(line.c_str(), "ready %" SCNu64 " %" SCNu64 " %" SCNu64 "%c", &r->device, &r->table, &r->memo,
                     &tail) == 3;
}

// 1 when name holds (without a symbolic link) the file device/inode.
bool holds(const std::string& name, uint64_t device, uint64_t inode, HostFileId* id) {
  return host_name_id(name.c_str(), id) && id->device == device && id->inode == inode;
}

// Start of a replacement: the journal and the new files made and locked.
int begin_once(const char* table_name, DbPairMode mode, const HostFileId& like, DbPairReplace* p) {
  if (db_journal_begin(table_name, like, mode == DB_PAIR_NEW ? KIND_NEW : KIND_REPLACE, &p->journal) != 0) return -1;
  fault_step(DB_PAIR_STEP_BEGUN);
  const std::string table_temp = p->table_name + DB_PAIR_SUFFIX, memo_temp = p->memo_name + DB_PAIR_SUFFIX;
  // Why each is locked at once: from here on the file can be reached by a
  // name, and it must be locked before it gets the database's.
  const bool made = host_replace_begin_at(table_temp.c_str(), &p->table) == 0 &&
                    host_lock_fd(p->table.fd, HOST_LOCK_EXCLUSIVE, 0) == HOST_LOCK_TAKEN &&
                    host_replace_begin_at(memo_temp.c_str(), &p->memo) == 0 &&
                    host_lock_fd(p->memo.fd, HOST_LOCK_EXCLUSIVE, 0) == HOST_LOCK_TAKEN;
  if (!made) {
    const int error = errno;
    // Why the descriptors too: the caller gets none of them.
    if (p->table.fd >= 0) host_file_close(p->table.fd);
    if (p->memo.fd >= 0) host_file_close(p->memo.fd);
    p->table.fd = p->memo.fd = -1;
    db_pair_end(p);
    errno = error;
    return -1;
  }
  fault_step(DB_PAIR_STEP_MADE);
  return 0;
}

}  // namespace

int db_pair_begin(const char* table_name, DbPairMode mode, const HostFileId& like, DbPairReplace* p) {
  *p = DbPairReplace{};
  p->table_name = table_name;
  p->memo_name = name_memo_of(table_name);
  p->mode = mode;
  if (begin_once(table_name, mode, like, p) == 0) return 0;
  // A journal that a stopped job left (of a new database, whose table never
  // got its name, nobody else settles): settled, then tried once more.
  if (errno != EEXIST || db_settle(table_name, 0, nullptr) != DB_SETTLE_DONE) return -1;
  *p = DbPairReplace{};
  p->table_name = table_name;
  p->memo_name = name_memo_of(table_name);
  p->mode = mode;
  return begin_once(table_name, mode, like, p);
}

std::string db_pair_blocker(const char* table_name) {
  for (const std::string& name : {std::string(table_name), name_memo_of(table_name)}) {
    const std::string temp = name + DB_PAIR_SUFFIX;
    if (host_path_exists(temp.c_str())) return temp;
  }
  return "";
}

int db_pair_ready(DbPairReplace* p, const HostFileId& like_table, const HostFileId& like_memo) {
  if (host_replace_ready(&p->table, like_table) != 0 || host_replace_ready(&p->memo, like_memo) != 0) return -1;
  fault_step(DB_PAIR_STEP_FORCED);
  if (db_journal_add(&p->journal, ready_line(p->table, p->memo), true) != 0) return -1;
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

}  // namespace

DbPairPut db_pair_put(DbPairReplace* p, const HostFileStamp* old_table, const HostFileStamp* old_memo) {
  if (!p->ready) return DB_PAIR_NOT_PUT;
  if (p->mode == DB_PAIR_NEW) return put_new(p);
  // Why here, after the last sync: a writer that takes no lock may have
  // written meanwhile, and its writes would be lost under the new files.
  if ((old_table && !host_file_unchanged(p->table_name.c_str(), *old_table)) ||
      (old_memo && !host_file_unchanged(p->memo_name.c_str(), *old_memo)))
    return DB_PAIR_CHANGED;
  if (host_replace_rename(&p->table, p->table_name.c_str(), false) != 0) return DB_PAIR_NOT_PUT;
  p->table_put = true;
  fault_step(DB_PAIR_STEP_TABLE_PUT);
  if (host_replace_rename(&p->memo, p->memo_name.c_str(), false) != 0) {
    host_sync_dir_of(p->table_name.c_str());
    return DB_PAIR_HALF;
  }
  p->memo_put = true;
  host_sync_dir_of(p->table_name.c_str());
  fault_step(DB_PAIR_STEP_MEMO_PUT);
  return DB_PAIR_PUT;
}

void db_pair_end(DbPairReplace* p) {
  // Half: a replacement's new table without its memo file, or a new
  // database's memo file that could not be taken back without its table.
  const bool half = p->table_put != p->memo_put;
  if (p->table_put && p->memo_put) {
    db_journal_end(&p->journal, true);
    fault_step(DB_PAIR_STEP_ENDED);
  }
  // Why marked put: the new memo file stays for the next program to put in
  // place, as the journal, which stays too, says.
  if (half && p->table_put) p->memo.put = true;
  host_replace_drop(&p->table);
  host_replace_drop(&p->memo);
  db_journal_end(&p->journal, !half);
}

DbSettle db_pair_settle(const char* table_name, const DbJournalLeft& left, std::string* why) {
  const bool free_names = left.lines[0] == KIND_NEW;
  if (!free_names && left.lines[0] != KIND_REPLACE) {
    *why = "its journal is of a kind this program does not know";
    return DB_SETTLE_CANNOT;
  }
  const std::string table_name_s = table_name, memo_name = name_memo_of(table_name);
  const std::string table_temp = table_name_s + DB_PAIR_SUFFIX, memo_temp = memo_name + DB_PAIR_SUFFIX;
  const uint32_t maker = left.id.owner;
  Ready ready;
  const bool is_ready = left.lines.size() >= 2 && parse_ready(left.lines[1], &ready);
  HostFileId at{};
  if (is_ready && holds(table_name_s, ready.device, ready.table, &at)) {
    // The new table has its name: the memo file follows it.  Why the owner
    // is looked at: only a journal of the table's owner, or of this
    // program's own user, names the memo file that joins the table.
    if (at.owner != maker && maker != host_new_file_like().owner) {
      *why = "its journal belongs to another user than the table";
      return DB_SETTLE_CANNOT;
    }
    HostFileId memo{};
    if (!holds(memo_name, ready.device, ready.memo, &memo)) {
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
      }
      host_sync_dir_of(table_name);
    }
  } else {
    // The old database stays: the new files, as far as they were made, go.
    HostFileId left_file{};
    if (!is_ready || holds(table_temp, ready.device, ready.table, &left_file))
      host_remove_made_by(table_temp.c_str(), maker);
    if (!is_ready || holds(memo_temp, ready.device, ready.memo, &left_file))
      host_remove_made_by(memo_temp.c_str(), maker);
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

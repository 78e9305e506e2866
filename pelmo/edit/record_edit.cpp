#include "pelmo/edit/record_edit.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "db/header.h"
#include "db/memo_append.h"
#include "host/file.h"
#include "host/file_lock.h"
#include "host/file_replace.h"
#include "host/signals.h"
#include "pelmo/cli/commands.h"
#include "pelmo/record/layout_check.h"
#include "pelmo/record/read_table.h"
#include "db/read_only.h"

namespace {

std::string plural(int64_t n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

// Why in place: a record is written where it stands, and nothing is ever
// written through a symbolic link; a dry run opens the table the same way,
// so that it refuses what the run refuses.  Why exclusive, without
// waiting: one writer at a time, and a command that cannot have the table
// says so at once (a dry run, which writes nothing, shares it with
// readers).  *lock tells a table that another process holds, and a
// journal that cannot be settled (db/settle.h).
int open_in_place(const char* path, bool writing, double wait_seconds, DbLockOutcome* lock) {
  return db_lock_table(path, HOST_OPEN_IN_PLACE, writing ? HOST_LOCK_EXCLUSIVE : HOST_LOCK_SHARED, wait_seconds, lock);
}

std::string open_failure(const char* path, int error) {
  HostFileId id{};
  if (error == ENOENT) return "no such file";
  if (error == ELOOP || error == EISDIR || error == EINVAL || (host_path_exists(path) && !host_name_id(path, &id)))
    return "not a regular file of its own name (give the file a symbolic link names)";
  if (error == EACCES || error == EROFS || error == EPERM)
    return "cannot be opened for writing: " + std::string(std::strerror(error));
  return "cannot be opened: " + std::string(std::strerror(error));
}

void hold(EditDb* db) {
  if (db->held) return;
  host_hold_termination();
  db->held = true;
}

// The journal told that the table (table) or the memo file (memo) is added
// to.  0, or the status after the reason (nothing written).
int adding(EditDb* db, bool table, bool memo) {
  if (db_edit_appending(&db->edit, table, memo) == 0) return 0;
  return edit_refuse(db,
                     std::string("its journal cannot be written: ") + std::strerror(errno) + "; nothing was written");
}

// Termination held and the edit begun, before the first write.  0, or the
// status after the reason (nothing written).
int begin(EditDb* db) {
  hold(db);
  if (db->edit.begun) return 0;
  const int64_t end = db_record_offset(&db->table, static_cast<int64_t>(db->header_count) + 1);
  const int memo_fd = dbt_is_open(&db->memo) ? dbt_fd(&db->memo) : -1;
  if (db_edit_begin(&db->edit, db->given, db_fd(&db->table), end, memo_fd, db->memo.next_block) != 0)
    return edit_refuse(db, std::string("the journal that makes the change all or nothing cannot be made beside it: ") +
                               std::strerror(errno) + "; nothing was written");
  return 0;
}

}  // namespace

int edit_refuse(const EditDb* db, const std::string& what) {
  if (db->messages) {
    *db->messages += what + "\n";
  } else {
    std::fprintf(stderr, "pelmo %s: %s: %s\n", db->command, db->given, what.c_str());
  }
  return PELMO_FAILED;
}

void edit_note(const EditDb* db, const std::string& what) { edit_refuse(db, what); }

namespace {

// Why a Pelmora table cannot be edited through the engine's open of it, or
// nullptr when it can.
const char* layout_refusal(const DbTable& table) {
  if (db_reclen(&table) != LAYOUT_RECORD_LENGTH) return PELMO_RECORD_LENGTH_REFUSAL;
  if (table.header_length < LAYOUT_HEADER_LENGTH)
    return "not a Pelmora table (its header is too short for the ten fields); pelmo check tells more";
  if (table.record_count < 0) return "its header counts more records than a table can hold; pelmo check tells more";
  return nullptr;
}

// Open the table at path in place under the exclusive lock into db->table.
// Returns 0, or the command's status with the reason on standard error and
// nothing left open.
int open_table(EditDb* db, const char* path, bool writing, double wait_seconds) {
  DbLockOutcome lock;
  int fd = open_in_place(path, writing, wait_seconds, &lock);
  const bool busy = fd < 0 && lock.lock == HOST_LOCK_BUSY;
  if (fd < 0) {
    if (lock.unsettled) {
      const std::string why = read_table_unsettled_why(path, lock.why);
      if (db->messages) {
        *db->messages += why + "\n";
      } else {
        std::fprintf(stderr, "pelmo %s: %s\n", db->command, why.c_str());
      }
      return PELMO_UNUSABLE;
    }
    if (busy && db->messages) {
      *db->messages += "is in use by another process\n";
      return PELMO_IN_USE;
    }
    if (busy) return pelmo_in_use(db->command, path);
    edit_refuse(db, open_failure(path, errno));
    return PELMO_UNUSABLE;
  }
  std::string why;
  HostFileId id{};
  if (!host_fd_id(fd, &id)) {
    why = "not a regular file";
  } else if (const std::string mismatch = layout_mismatch_of_fd(fd); !mismatch.empty()) {
    // Why before the engine's open: its refusal of a version byte says less.
    why = "is no Pelmora table: " + mismatch;
  } else if (db_open_fd(fd, &db->table) != DB_OK) {
    why = "its header cannot be read";
  } else if (const char* layout = layout_refusal(db->table)) {
    why = layout;
  }
  if (!why.empty()) {
    host_file_close(fd);
    db->table = DbTable{};
    edit_refuse(db, why);
    return PELMO_UNUSABLE;
  }
  db->header_count = db->table.record_count;
  db->table_size = host_file_seek(fd, 0, SEEK_END);
  return 0;
}

// Open the memo file of the table at path into db->memo, the table being
// open.  Returns 0, or PELMO_UNUSABLE with the reason on standard error and
// both files closed.
int open_memo(EditDb* db, const char* path) {
  const std::string memo_name = name_memo_of(path);
  // Why the memo file is not locked itself: the table's lock stands for
  // the database, as every program of the suite takes it.  Why for writing
  // also in a dry run: it refuses what the run refuses.
  int memo_fd = host_file_open_flags(memo_name.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY, 0);
  if (memo_fd < 0 || dbt_open_fd(memo_fd, &db->memo) != DB_OK) {
    int error = errno;
    if (memo_fd >= 0) host_file_close(memo_fd);
    host_file_close(db_fd(&db->table));
    db->table = DbTable{};
    edit_refuse(db,
                "its memo file " + memo_name + ": " +
                    (memo_fd < 0 ? open_failure(memo_name.c_str(), error) : std::string("its header cannot be read")));
    return PELMO_UNUSABLE;
  }
  db->memo_size = host_file_seek(memo_fd, 0, SEEK_END);
  if (db->memo.next_block < 1) {
    edit_close(db, 0);
    edit_refuse(db, "its memo file " + memo_name + " names no first free block (" +
                        std::to_string(db->memo.next_block) + "); pelmo check tells more");
    return PELMO_UNUSABLE;
  }
  return 0;
}

// Both files open: 0 when an edit may write them, else PELMO_UNUSABLE after
// the reason (db_edit_damage) with both closed.
int refuse_damage(EditDb* db) {
  const int64_t end = db_record_offset(&db->table, static_cast<int64_t>(db->header_count) + 1);
  const int memo_fd = dbt_is_open(&db->memo) ? dbt_fd(&db->memo) : -1;
  const std::string why = db_edit_damage(db_fd(&db->table), end, memo_fd, db->memo.next_block);
  if (why.empty()) return 0;
  edit_close(db, 0);
  edit_refuse(db, why);
  return PELMO_UNUSABLE;
}

}  // namespace

int edit_open(EditDb* db, const char* command, const char* path, bool with_memo, double wait_seconds) {
  db->command = command;
  db->given = path;
  if (int status = open_table(db, path, true, wait_seconds)) return status;
  if (int status = with_memo ? open_memo(db, path) : 0) return status;
  return refuse_damage(db);
}

int edit_open_reading(EditDb* db, const char* command, const char* path, bool with_memo, double wait_seconds) {
  db->command = command;
  db->given = path;
  if (int status = open_table(db, path, false, wait_seconds)) return status;
  if (int status = with_memo ? open_memo(db, path) : 0) return status;
  return refuse_damage(db);
}

bool edit_parse_number(const char* text, int32_t* n) {
  if (!text || !*text) return false;
  int64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > INT32_MAX) return false;
  }
  *n = static_cast<int32_t>(v);
  return true;
}

int edit_check_file_record(EditDb* db, int32_t n) {
  const int32_t count = db->table.record_count;
  if (n < LAYOUT_FIRST_FILE_RECORD || n > count) {
    std::string why =
        "record " + std::to_string(n) + " is not a file record: the table counts " + plural(count, "record");
    why += count >= LAYOUT_FIRST_FILE_RECORD ? ", its file records are 3 to " + std::to_string(count)
                                             : ", it has no file records";
    return edit_refuse(db, why);
  }
  if (db_record_offset(&db->table, n + 1) > db->table_size)
    return edit_refuse(db, "record " + std::to_string(n) +
                               " lies past the end of the file (the table is cut short; pelmo check tells more)");
  return 0;
}

bool edit_read_quietly(EditDb* db, int32_t n, EditRecord record) {
  int64_t at = db_record_offset(&db->table, n);
  if (host_file_pread(db_fd(&db->table), record, LAYOUT_RECORD_LENGTH, at) != LAYOUT_RECORD_LENGTH) return false;
  // What this edit wrote to the record, held until the close.
  db_edit_overlay(&db->edit, at, record, LAYOUT_RECORD_LENGTH);
  return true;
}

int edit_read(EditDb* db, int32_t n, EditRecord record) {
  if (!edit_read_quietly(db, n, record)) return edit_refuse(db, "record " + std::to_string(n) + " cannot be read");
  return 0;
}

int edit_read_text(EditDb* db, int32_t block, std::string* text) {
  text->clear();
  if (block < 1 || block >= db->memo.next_block)
    return edit_refuse(db, "memo block " + std::to_string(block) + " lies outside the memo file's texts (1 to " +
                               std::to_string(db->memo.next_block - 1) + ")");
  // Why a limit: only a damaged memo file has a text this long, and it is
  // never taken into memory whole.
  constexpr int64_t LONGEST_TEXT = INT32_MAX;
  const int fd = dbt_fd(&db->memo);
  int64_t at = static_cast<int64_t>(block) * DBT_BLOCK;
  char chunk[8 * DBT_BLOCK];
  for (;;) {
    // Why the holes are looked for: a sparse file's hole would be read as
    // zeros byte by byte.  Zeros before more data are part of the text; a
    // hole that runs to the end of the file is not, as the data ends there.
    const int64_t data = host_file_next_data(fd, at);
    if (data < 0) return 0;
    if (static_cast<int64_t>(text->size()) + (data - at) > LONGEST_TEXT)
      return edit_refuse(db, "the memo text at block " + std::to_string(block) +
                                 " runs past 2 GiB without an end mark; pelmo check tells more");
    text->append(static_cast<size_t>(data - at), '\0');
    at = data;
    long got = host_file_pread(fd, chunk, sizeof chunk, at);
    if (got < 0) return edit_refuse(db, "its memo file cannot be read");
    const void* mark = std::memchr(chunk, EOF_MARK, static_cast<size_t>(got));
    if (mark) {
      text->append(chunk, static_cast<const char*>(mark) - chunk);
      return 0;
    }
    text->append(chunk, static_cast<size_t>(got));
    if (got < static_cast<long>(sizeof chunk)) return 0;
    at += got;
  }
}

void edit_point_at_block(EditRecord record, int32_t block) {
  char field[11];
  layout_format_block(field, block);
  std::memcpy(record + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset, field, 10);
}

int edit_write(EditDb* db, int32_t n, const EditRecord was, const EditRecord now) {
  int first = 0, last = LAYOUT_RECORD_LENGTH - 1;
  while (first < LAYOUT_RECORD_LENGTH && was[first] == now[first]) ++first;
  if (first == LAYOUT_RECORD_LENGTH) return 0;
  while (was[last] == now[last]) --last;
  if (int status = begin(db)) return status;
  // Why only the bytes that differ: the journal holds less, and the write in
  // place at the close spans fewer pages.
  const int64_t at = db_record_offset(&db->table, n) + first;
  db_edit_hold(&db->edit, at, now + first, last - first + 1);
  db->changed = true;
  return 0;
}

int edit_store_texts(EditDb* db, const std::string_view* texts, int count, int32_t* blocks) {
  if (int status = begin(db)) return status;
  if (int status = adding(db, false, true)) return status;
  db->changed = true;
  int result = dbt_append_texts(&db->memo, texts, count, blocks);
  if (result == DB_OK) return 0;
  if (result == DB_ERR_NOROOM) return edit_refuse(db, "the memo file cannot grow that far (2^31 blocks)");
  return edit_refuse(db, "the memo text could not be written to the memo file (no record was changed)");
}

int edit_check_appendable(EditDb* db) {
  if (!dbt_is_open(&db->memo)) return edit_refuse(db, "its memo file is not open");
  const int64_t end = db_record_offset(&db->table, static_cast<int64_t>(db->table.record_count) + 1);
  if (end > db->table_size)
    return edit_refuse(db, "the file holds fewer records than its header counts (" +
                               std::to_string(db->table.record_count) + "); pelmo check tells more");
  if (static_cast<int64_t>(db->table.record_count) + 1 >= (int64_t{1} << 30))
    return edit_refuse(db, "the table is full");
  return 0;
}

int edit_append(EditDb* db, const unsigned char* records, int32_t count) {
  if (count < 1) return 0;
  const int64_t at = db_record_offset(&db->table, static_cast<int64_t>(db->table.record_count) + 1);
  const long length = static_cast<long>(count) * LAYOUT_RECORD_LENGTH;
  if (at + length + 1 > INT32_MAX || static_cast<int64_t>(db->table.record_count) + count >= (int64_t{1} << 30))
    return edit_refuse(db, "the table cannot hold " + plural(count, "more record"));
  if (int status = begin(db)) return status;
  if (int status = adding(db, true, false)) return status;
  const unsigned char mark = EOF_MARK;
  const HostPiece pieces[] = {{records, length}, {&mark, 1}};
  const int fd = db_fd(&db->table);
  db->changed = true;
  // Why the cut: what a killed writer of another kind left after the
  // records, now partly written over, goes with the rest of it.
  if (host_file_seek(fd, at, SEEK_SET) != at || host_file_write_joined(fd, pieces, 2) != length + 1 ||
      host_file_cut(fd) != 0)
    return edit_refuse(db, std::string("the new records could not be written: ") + std::strerror(errno));
  db->table.record_count += count;
  return 0;
}

// Why a failure: a command that did not say its change is done, by closing
// with status 0 itself, has it taken back.
EditDb::~EditDb() { edit_close(this, PELMO_FAILED); }

int edit_check_room(EditDb* db, int64_t bytes) {
  // Why more: room for the journal, which holds the records changed in
  // place, and a little.
  const int64_t need = bytes + 65536;
  const int64_t free_bytes = host_free_bytes(db->given);
  if (free_bytes < 0 || free_bytes >= need) return 0;
  return edit_refuse(db, "not enough free disk space: the change writes up to " + std::to_string(need) + " bytes, " +
                             std::to_string(free_bytes) + " are free; nothing was written");
}

namespace {

// Make the edit of an open table: the header where its date or count
// changed, then the commit.  0, or PELMO_FAILED after the reason.
int make_edit(EditDb* db) {
  const int32_t today = dos_today();
  const bool same_day = db->table.update_yy == (today / 10000) % 100 && db->table.update_mm == (today / 100) % 100 &&
                        db->table.update_dd == today % 100;
  if (!same_day || db->table.record_count != db->header_count) {
    unsigned char header[DB_HEADER_SIZE];
    if (db_header_image(&db->table, header) != DB_OK) {
      db_edit_take_back(&db->edit);
      return edit_refuse(db, "the table's header could not be read; nothing was changed");
    }
    db_edit_hold(&db->edit, 0, header, DB_HEADER_SIZE);
  }
  switch (db_edit_commit(&db->edit)) {
    case DB_EDIT_MADE: db->change_stands = true; return 0;
    case DB_EDIT_UNMADE:
      if (errno == EFBIG)
        return edit_refuse(db, "the change is too large for one edit (its journal would pass " +
                                   std::to_string(DB_JOURNAL_LONGEST >> 20) + " MiB); nothing was changed");
      return edit_refuse(db, std::string("the change could not be forced to the disk: ") + std::strerror(errno) +
                                 "; nothing was changed");
    case DB_EDIT_PENDING:
      db->change_stands = true;
      return edit_refuse(db,
                         "the change is in its journal but could not all be written in place; the next program "
                         "that opens the database finishes it");
  }
  return PELMO_FAILED;
}

}  // namespace

int edit_close(EditDb* db, int status) {
  int result = status;
  if (db_is_open(&db->table)) {
    if (db->changed && status == 0) {
      result = make_edit(db);
    } else if (db->edit.begun && db_edit_take_back(&db->edit) != 0) {
      edit_refuse(db, "what was written could not all be taken back; the next program that opens the database does it");
      if (result == 0) result = PELMO_FAILED;
    }
    // Why not db_close: it rewrites a header of day 0 even when nothing was
    // changed, and a command that changes nothing writes nothing.
    if (host_file_close(db_fd(&db->table)) != 0 && result == 0) {
      edit_refuse(db, "the table could not be closed");
      result = PELMO_FAILED;
    }
    db->table = DbTable{};
  }
  if (dbt_is_open(&db->memo)) dbt_close(&db->memo);
  if (db->held) {
    db->held = false;
    host_release_termination();
  }
  return result;
}

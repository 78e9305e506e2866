// pelmo dups: the file records that share a name (and a size, a date), or
// a path, grouped with their record numbers.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "db/memo.h"
#include "db/read_only.h"
#include "host/charset.h"
#include "host/file.h"
#include "pelmo/cli/commands.h"
#include "pelmo/cli/json.h"
#include "pelmo/cli/options.h"
#include "pelmo/cli/out_buffer.h"
#include "pelmo/edit/record_edit.h"
#include "pelmo/record/read_table.h"
#include "pelmo/scan/dups.h"
#include "pelmo/scan/scan_catalogue.h"

namespace {

// The ids that args.next() hands back in parse, one for each entry of DUPS_OPTIONS.
enum { DUPS_BY, DUPS_JSON, DUPS_EXTRA, DUPS_MARK, DUPS_WAIT };

const PelmoOption DUPS_OPTIONS[] = {
    {DUPS_BY, "by", 0, PELMO_TEXT, "KEY",
     "what the records of a group share: name (the default),\n"
     "name,size, name,size,date or path"},
    {DUPS_JSON, "json", 0, PELMO_NO_VALUE, nullptr,
     "one JSON object a group: its records' numbers and the\n"
     "fields they share"},
    {DUPS_EXTRA, "extra", 0, PELMO_NO_VALUE, nullptr,
     "the numbers of every record but the first of each group,\n"
     "one a line: pelmo mark DB.DBF $(pelmo dups DB.DBF --extra)"},
    {DUPS_MARK, "mark", 0, PELMO_NO_VALUE, nullptr,
     "mark those records deleted, the first of each group kept:\n"
     "all of them or, after a failure or a kill, none"},
    pelmo_wait_option(DUPS_WAIT, "wait that long for a table in use"),
};

}  // namespace

const PelmoUsage PELMO_DUPS_USAGE = {
    "usage: pelmo dups [--by name|name,size|name,size,date|path] [--json | --extra]\n"
    "                  [--mark] [--wait SECONDS] DB.DBF\n"
    "\n"
    "Lists the file records that share FILENAME (the default), FILENAME and\n"
    "FILESIZE, those and FILEDATE, or the path their memo's first line names\n"
    "(\"path: /full/path\", as pelmo scan writes it), in groups: one line per\n"
    "record, its number, FILENAME, FILESIZE, FILEDATE, FILETIME and path,\n"
    "separated by tabs, an empty line after each group.  Fields are compared\n"
    "without the spaces at either end, byte for byte (case counts); records\n"
    "marked deleted and blank names take no part.  The groups come in the order\n"
    "of their first record, the records of a group in their order.\n"
    "\n",
    DUPS_OPTIONS, 18,
    "\n"
    "Without --mark both files are opened read-only and nothing is changed.\n"
    "\n"
    "Exit status: 0 duplicates found (and marked), 1 none found, or failed, 2 a\n"
    "bad command line or a database that cannot be opened, 3 the table in use\n"
    "by another process.\n"};

namespace {

struct DupsArgs {
  const char* path = nullptr;
  DupsKey key = DUPS_BY_NAME;
  bool json = false;
  bool extra = false;
  bool mark = false;
  double wait = 0;
};

// Returns 0 once a is filled, or the status the command is to end with. Options may be repeated: a
// later --by replaces the earlier one.
int parse(int argc, char** argv, DupsArgs* a) {
  PelmoArgs args("dups", PELMO_DUPS_USAGE, argc, argv);
  for (int got; (got = args.next()) != PELMO_ARG_END;) {
    switch (got) {
      case PELMO_ARG_STOP: return args.status;
      case DUPS_BY: {
        const char* v = args.value;
        // The value is compared whole, so the parts count only in this order: "size,name" is
        // refused.
        if (std::strcmp(v, "name") == 0) {
          a->key = DUPS_BY_NAME;
        } else if (std::strcmp(v, "name,size") == 0) {
          a->key = DUPS_BY_NAME_SIZE;
        } else if (std::strcmp(v, "name,size,date") == 0) {
          a->key = DUPS_BY_NAME_SIZE_DATE;
        } else if (std::strcmp(v, "path") == 0) {
          a->key = DUPS_BY_PATH;
        } else {
          return pelmo_usage_error("dups", "--by takes name, name,size, name,size,date or path, not", v);
        }
        break;
      }
      case DUPS_JSON: a->json = true; break;
      case DUPS_EXTRA: a->extra = true; break;
      case DUPS_MARK: a->mark = true; break;
      case DUPS_WAIT: a->wait = args.seconds; break;
      case PELMO_ARG_OPERAND:
        // path is null until the first operand, so it also tells a second operand from the first.
        if (a->path) return pelmo_usage_error("dups", "one database only, not also", args.value);
        a->path = args.value;
        break;
    }
  }
  if (!a->path) return pelmo_usage_error("dups", "no database named", nullptr);
  // --mark is not part of this test: it goes with either way of printing, or with the plain list.
  if (a->json && a->extra)
    return pelmo_usage_error("dups", "--json and --extra are two ways to print; give one", nullptr);
  return 0;
}

// The database, read-only under a shared lock, and its memo texts.
// The database: read-only under a shared lock, or, to mark the duplicates,
// opened to be changed under the exclusive lock (so that the groups found
// are the groups marked); the memo texts read through a read-only handle.
struct DupsDb {
  // When marking, only the memo half of read is opened; the table is then reached through edit.
  ReadDb read;
  EditDb edit;
  bool editing = false;
  // Points at read.memo in this same struct, so a DupsDb must stay where it is once open_db has
  // filled it: a copy would still point into the old one.
  DbReadMemo* memo = nullptr;
  int fd = -1;
  int64_t header_length = 0;
  // How many records the command looks at, from record 1 on.
  int64_t whole = 0;
};

int open_db(const DupsArgs& a, DupsDb* db) {
  if (!a.mark) {
    if (int status = read_db_open("dups", a.path, a.wait, true, &db->read)) return status;
    db->fd = db->read.table.fd;
    db->header_length = db->read.table.header_length;
    db->whole = db->read.table.whole;
    db->memo = &db->read.memo;
    return 0;
  }
  // The table is opened for change before anything is read, and stays open until close_db, so the
  // search and the marks work under one lock.
  if (int status = edit_open(&db->edit, "dups", a.path, false, a.wait)) return status;
  db->editing = true;
  std::string why;
  if (int status = read_memo_open(a.path, &db->read, &why)) {
    std::fprintf(stderr, "pelmo dups: %s\n", why.c_str());
    // The table is already open for change at this point, so it has to be closed before the status
    // goes back.
    return edit_close(&db->edit, status);
  }
  db->fd = db_fd(&db->edit.table);
  db->header_length = db->edit.table.header_length;
  // The division drops a record cut short at the end of the file, and the smaller of this and the
  // header's count is used, so no read goes past either. With a header of 353 bytes and a file of
  // 2343, 1990 / 194 gives 10 records: a header count of 12 leaves 10, a count of 8 leaves 8.
  const int64_t held = (db->edit.table_size - db->header_length) / LAYOUT_RECORD_LENGTH;
  db->whole = held < db->edit.table.record_count ? held : db->edit.table.record_count;
  db->memo = &db->read.memo;
  return 0;
}

// The status so far is handed to edit_close, whose answer becomes the command's status. A database
// opened only for reading passes the status through unchanged.
int close_db(DupsDb* db, int status) { return db->editing ? edit_close(&db->edit, status) : status; }

// Mark every record of each group but its first as deleted, in one edit.
// 0, or the status after the reason was printed.
int mark_extra(DupsDb* db, const DupsGroups& found) {
  for (const std::vector<int32_t>& g : found.groups) {
    // Starts at 1 because the first record of a group is the one kept: of 5, 9 and 12, records 9
    // and 12 are marked. A failure returns at once and leaves the closing to the caller.
    for (size_t k = 1; k < g.size(); ++k) {
      EditRecord was, now;
      if (int status = edit_read(&db->edit, g[k], was)) return status;
      // now starts as a full copy of was, so the two differ in nothing but the flag byte.
      std::memcpy(now, was, sizeof now);
      now[0] = '*';
      if (int status = edit_write(&db->edit, g[k], was, now)) return status;
    }
  }
  return 0;
}

// Read record n (flag and image); false when it cannot be read.
bool read_record(const DupsDb& db, int64_t n, unsigned char* record) {
  // Records count from 1, so record 1 starts right at header_length: with a header of 353 bytes,
  // record 3 is at 353 + 2 * 194 = 741. A read that brings fewer bytes counts as a failure.
  return host_file_pread(db.fd, record, LAYOUT_RECORD_LENGTH, db.header_length + (n - 1) * LAYOUT_RECORD_LENGTH) ==
         LAYOUT_RECORD_LENGTH;
}

std::string field_utf8(const unsigned char* record, int field) {
  const LayoutField& f = LAYOUT_FIELD_AT[field];
  // The 1 steps over the deletion flag, as field offsets count from the start of the image.
  const char* s = reinterpret_cast<const char*>(record) + 1 + f.offset;
  int from = 0;
  while (from < f.width && s[from] == ' ') ++from;
  const int width = layout_trimmed_width(s, f.width);
  // The width is measured from s, not from the first byte that is no space, so from is taken off:
  // a trimmed width of 4 with 2 leading spaces leaves 2 bytes to convert. A blank field gives an
  // empty string.
  return width > from ? sjis_to_utf8(s + from, static_cast<size_t>(width - from)) : std::string();
}

// The key (UTF-8) of the path a record's path line names, or "".
std::string path_of(DupsDb* db, const unsigned char* record) {
  std::string key;
  return scan_record_path(db->memo, record, &key) ? key : std::string();
}

// One group as text lines, or as a JSON object.
void print_group(DupsDb* db, const DupsArgs& a, const std::vector<int32_t>& group, OutBuffer* out) {
  unsigned char record[LAYOUT_RECORD_LENGTH];
  if (a.extra) {
    // Needs no read of the table, as the numbers are all it prints.
    for (size_t k = 1; k < group.size(); ++k) out->bytes += std::to_string(group[k]) + "\n";
    return;
  }
  if (a.json) {
    out->bytes += "{\"records\":[";
    for (size_t k = 0; k < group.size(); ++k) out->bytes += (k ? "," : "") + std::to_string(group[k]);
    out->bytes += "]";
    if (!read_record(*db, group[0], record)) return;
    // Each member brings its own comma in front, which works because "records" is always written
    // first.
    auto member = [&](const char* name, const std::string& value) {
      out->bytes += ",";
      json_string(name, &out->bytes);
      out->bytes += ":";
      json_string_n(value.data(), value.size(), &out->bytes);
    };
    // The records of a group agree in these fields, so the first one speaks for all of them.
    // Grouped by name, records 4 and 9 print as {"records":[4,9],"FILENAME":"A.TXT"}.
    if (a.key == DUPS_BY_PATH) {
      member("path", path_of(db, record));
    } else {
      member("FILENAME", field_utf8(record, 0));
      if (a.key != DUPS_BY_NAME) member("FILESIZE", field_utf8(record, 1));
      if (a.key == DUPS_BY_NAME_SIZE_DATE) member("FILEDATE", field_utf8(record, 2));
    }
    out->bytes += "}\n";
    return;
  }
  for (int32_t n : group) {
    // A record that can't be read loses its own line only; the rest of the group is still printed.
    if (!read_record(*db, n, record)) continue;
    // The path is looked up whatever the groups were made by, since it is a column of the plain
    // list.
    const std::string path = path_of(db, record);
    out->bytes += std::to_string(n);
    for (int f = 0; f < 4; ++f) out->bytes += "\t" + field_utf8(record, f);
    out->bytes += "\t" + path + "\n";
  }
  out->bytes += "\n";
}

}  // namespace

// Reads the records once to collect keys, groups them, and goes back to the table for each group
// it prints. Every way out after open_db has succeeded has to go through close_db, because the
// table may be open for change.
int pelmo_dups(int argc, char** argv) {
  DupsArgs a;
  if (int status = parse(argc, argv, &a)) return status;
  DupsDb db;
  if (int status = open_db(a, &db)) return status;

  // Parallel lists: keys[k] belongs to record numbers[k]. Both grow together, and only for records
  // that take part.
  std::vector<int32_t> numbers;
  std::vector<std::string> keys;
  constexpr long BATCH = 1024;
  std::vector<unsigned char> batch(static_cast<size_t>(BATCH) * LAYOUT_RECORD_LENGTH);
  // Starts past the records that come before the file records, so those are never grouped or
  // marked.
  for (int64_t first = LAYOUT_FIRST_FILE_RECORD; first <= db.whole; first += BATCH) {
    // The last batch is cut to what is left: with first at 2051 and whole at 2500, count is 450.
    const long count = static_cast<long>(db.whole - first + 1 < BATCH ? db.whole - first + 1 : BATCH);
    const long length = count * LAYOUT_RECORD_LENGTH;
    if (host_file_pread(db.fd, batch.data(), length, db.header_length + (first - 1) * LAYOUT_RECORD_LENGTH) != length) {
      std::fprintf(stderr, "pelmo dups: %s: the table cannot be read at record %lld\n", a.path,
                   static_cast<long long>(first));
      return close_db(&db, PELMO_FAILED);
    }
    for (long k = 0; k < count; ++k) {
      const unsigned char* record = &batch[static_cast<size_t>(k) * LAYOUT_RECORD_LENGTH];
      std::string key;
      // The memo file is read only when the path is the key, which spares the other searches a
      // memo lookup for each record.
      const std::string path = a.key == DUPS_BY_PATH ? path_of(&db, record) : std::string();
      if (!dups_key_of(record, path, a.key, &key)) continue;
      numbers.push_back(static_cast<int32_t>(first + k));
      keys.push_back(std::move(key));
    }
  }
  const DupsGroups found = dups_group(numbers, keys);
  // The groups hold record numbers of their own, so the key strings can be dropped before
  // printing.
  keys.clear();
  numbers.clear();

  OutBuffer out;
  out_begin(&out, 1, true);
  for (const std::vector<int32_t>& g : found.groups) {
    print_group(&db, a, g, &out);
    out_maybe_flush(&out);
  }
  // Finding no duplicates ends with the same status as a failure, and then there is nothing to
  // mark.
  int status = found.groups.empty() ? PELMO_FAILED : PELMO_OK;
  // Marks come after the printing loop, so print_group reads the records as they were when they
  // were grouped.
  if (a.mark && status == PELMO_OK) status = mark_extra(&db, found);
  // The table is closed before the last of the output is flushed, so a slow reader of that output
  // doesn't hold the lock through this flush. The close may change the status.
  status = close_db(&db, status);
  if (!out_flush(&out)) {
    std::fprintf(stderr, "pelmo dups: cannot write to standard output\n");
    return PELMO_FAILED;
  }
  return status;
}

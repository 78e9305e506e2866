// pelmo scan: keep a catalogue in step with the folders it describes.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db/memo.h"
#include "db/read_only.h"
#include "host/charset.h"
#include "host/clock.h"
#include "host/file_status.h"
#include "host/file_replace.h"
#include "host/folder.h"
#include "pelmo/cli/commands.h"
#include "pelmo/cli/options.h"
#include "pelmo/cli/out_buffer.h"
#include "pelmo/cli/progress.h"
#include "pelmo/edit/field_assign.h"
#include "pelmo/edit/record_edit.h"
#include "pelmo/scan/scan_catalogue.h"
#include "pelmo/scan/scan_compare.h"
#include "pelmo/scan/scan_listing.h"
#include "pelmo/scan/scan_path.h"
#include "pelmo/scan/scan_walk.h"
#include "pelmo/scan/scan_write.h"

namespace {

enum {
  SCAN_DRY_RUN,
  SCAN_RECURSIVE,
  SCAN_MARK_MISSING,
  SCAN_TAG,
  SCAN_LONG_NAMES,
  // Stands for a table row without an option name, which adds the help line for "--long-names
  // short"; parse tells the two values apart under SCAN_LONG_NAMES.
  SCAN_LONG_SHORT,
  SCAN_NEC_FORMS,
  SCAN_QUIET,
  SCAN_WAIT
};

const PelmoOption SCAN_OPTIONS[] = {
    {SCAN_DRY_RUN, "dry-run", 0, PELMO_NO_VALUE, nullptr, "list the change and write nothing"},
    {SCAN_RECURSIVE, "recursive", 0, PELMO_NO_VALUE, nullptr,
     "the folders under each FOLDER too (else its files alone)"},
    {SCAN_MARK_MISSING, "mark-missing", 0, PELMO_NO_VALUE, nullptr,
     "mark the records of files that are gone as deleted"},
    {SCAN_TAG, "tag", 0, PELMO_TEXT, "FIELD=VALUE",
     "compare only with the records whose free field holds\n"
     "VALUE, and give it to every new record (a disk, a shelf)"},
    {SCAN_LONG_NAMES, "long-names", 0, PELMO_TEXT, "skip",
     "a name that does not fit FILENAME (12 Shift-JIS bytes,\n"
     "each character read back as itself) is listed and its\n"
     "file left out (the default)"},
    {SCAN_LONG_SHORT, nullptr, 0, PELMO_NO_VALUE, nullptr, "such a name gets a short name, NAME~XXX.EXT",
     "--long-names short"},
    pelmo_nec_forms_option(SCAN_NEC_FORMS),
    {SCAN_QUIET, "quiet", 0, PELMO_NO_VALUE, nullptr, "print nothing but problems"},
    pelmo_wait_option(SCAN_WAIT, "wait that long for a table in use"),
};

}  // namespace

const PelmoUsage PELMO_SCAN_USAGE = {
    "usage: pelmo scan [--dry-run] [--recursive] [--mark-missing] [--tag FIELD=VALUE]...\n"
    "                  [--long-names skip|short] [--nec-forms] [--quiet] [--wait SECONDS]\n"
    "                  DB.DBF FOLDER...\n"
    "\n"
    "Brings the catalogue in step with the files in the folders, in one change:\n"
    "adds a record for each new file (as pelmo add makes it, its memo text the\n"
    "line \"path: \" and the file's full path), updates FILESIZE, FILEDATE and\n"
    "FILETIME of each catalogued file that changed, and lists each catalogued\n"
    "file that is gone.  Nothing is ever removed; a second scan of folders that\n"
    "did not change writes nothing.\n"
    "\n"
    "Which record is which file: a record is the file its memo's first line\n"
    "\"path: /full/path\" names.  Records without that line (made by hand, by\n"
    "pelmo add or an import) are never looked at or changed.  A FOLDER is taken\n"
    "by its full path with symbolic links resolved; below it links are never\n"
    "followed (they are counted), and FIFOs, sockets, devices, unreadable\n"
    "folders and names with control characters are listed and left out.\n"
    "\n",
    SCAN_OPTIONS, 22,
    "\n"
    "The change is listed folder by folder: \"+ NEW.LZH  12K  27-01-04  record\n"
    "5001\", \"~ OLD.TXT  size 3 -> 5  record 12\", \"- GONE.DOC  record 40\", then\n"
    "the counts.  Problems go to standard error.  The table is locked for the\n"
    "whole scan; a kill leaves the old catalogue or the new one.\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed (nothing written), 2 a bad command\n"
    "line, a folder that is not there, or a database that cannot be opened, 3 the\n"
    "table is in use by another process.\n"};

namespace {

// The defaults are the scan of a command line without options: the folders' own files, names that
// do not fit skipped, gone files listed but not marked. path stays null until the first operand,
// which is how parse tells the table from the folders.
struct ScanArgs {
  const char* path = nullptr;
  std::vector<const char*> folders;
  std::vector<const char*> tags;
  bool dry_run = false;
  bool recursive = false;
  bool mark_missing = false;
  bool quiet = false;
  ScanLongNames names = SCAN_NAMES_SKIP;
  int forms = SJIS_FORMS_CP932;
  double wait = 0;
};

// A result other than 0 ends the command with it as the exit status. No file is opened here, so
// checks that need the table or the folders are left to the later steps.
int parse(int argc, char** argv, ScanArgs* a) {
  PelmoArgs args("scan", PELMO_SCAN_USAGE, argc, argv);
  for (int got; (got = args.next()) != PELMO_ARG_END;) {
    switch (got) {
      case PELMO_ARG_STOP: return args.status;
      case SCAN_DRY_RUN: a->dry_run = true; break;
      case SCAN_RECURSIVE: a->recursive = true; break;
      case SCAN_MARK_MISSING: a->mark_missing = true; break;
      case SCAN_QUIET: a->quiet = true; break;
      // Kept as text: the field names needed to read it come from the table, which is not open
      // yet.
      case SCAN_TAG: a->tags.push_back(args.value); break;
      case SCAN_LONG_NAMES:
        if (std::strcmp(args.value, "skip") == 0) {
          a->names = SCAN_NAMES_SKIP;
        } else if (std::strcmp(args.value, "short") == 0) {
          a->names = SCAN_NAMES_SHORT;
        } else {
          return pelmo_usage_error("scan", "--long-names takes skip or short, not", args.value);
        }
        break;
      case SCAN_LONG_SHORT: break;
      case SCAN_NEC_FORMS: a->forms = SJIS_FORMS_NEC; break;
      case SCAN_WAIT: a->wait = args.seconds; break;
      case PELMO_ARG_OPERAND:
        // The first operand is the table and those after it are folders: "cat.dbf /a /b" gives the
        // path cat.dbf and the folders /a and /b.
        if (!a->path) {
          a->path = args.value;
        } else {
          a->folders.push_back(args.value);
        }
        break;
    }
  }
  // The table is tested before the folders, so a command line without operands is told of the
  // missing database.
  if (!a->path) return pelmo_usage_error("scan", "no database named", nullptr);
  if (a->folders.empty()) return pelmo_usage_error("scan", "no folder named", nullptr);
  return 0;
}

// The folders to walk: each given folder's full path, in byte order, once;
// with recursive, a folder under another one given is walked there.
// Returns 0, or PELMO_UNUSABLE after the reason was printed.
int resolve_folders(const ScanArgs& a, std::vector<std::string>* roots) {
  for (const char* given : a.folders) {
    std::string full;
    HostFileStatus st{};
    // The status is taken of the resolved path, so a link to a folder counts as that folder. The
    // test stops at the first call that fails, and the message below reads errno as that call left
    // it.
    if (!host_real_path(given, &full) || host_file_status(full.c_str(), &st) != 0) {
      std::fprintf(stderr, "pelmo scan: %s: %s; nothing was written\n", given,
                   errno == ENOENT ? "no such folder" : std::strerror(errno));
      return PELMO_UNUSABLE;
    }
    if (!st.directory) {
      std::fprintf(stderr, "pelmo scan: %s: not a folder; nothing was written\n", given);
      return PELMO_UNUSABLE;
    }
    roots->push_back(full);
  }
  // unique drops equal neighbours only, hence the sort before it. The order also puts a folder
  // before those under it, which the loop below needs: /a is in outer by the time /a/c is tested.
  std::sort(roots->begin(), roots->end());
  roots->erase(std::unique(roots->begin(), roots->end()), roots->end());
  // Without recursive, the walk of /a leaves out the files of /a/c, so both must stay in the list.
  if (a.recursive) {
    std::vector<std::string> outer;
    for (const std::string& r : *roots) {
      bool inside = false;
      // All of outer is tested, since the parent need not be the last one kept: /a, /a-b, /a/c
      // sort in that order. Against /a, /a/c has a '/' after the prefix and is dropped, while /a-b
      // has a '-' there and stays. "/" needs its own test because it ends in the slash itself: in
      // /a the byte after it is 'a'.
      for (const std::string& o : outer)
        inside = inside || o == "/" || (r.size() > o.size() && r.compare(0, o.size(), o) == 0 && r[o.size()] == '/');
      if (!inside) outer.push_back(r);
    }
    *roots = outer;
  }
  return 0;
}

// The tags of the command line, made into Shift-JIS values of free fields.
// Returns 0, or the status after the reasons were printed.
int parse_tags(EditDb* messages, const FieldNames& names, const std::vector<const char*>& given, int forms,
               std::vector<ScanTag>* tags, std::vector<FieldAssign>* values) {
  if (int status = assign_parse(messages, names, given, ASSIGN_TEXT_FIELDS, values, forms)) return status;
  int status = 0;
  // A refused tag does not end the loop, so one run reports the other bad tags too. status then
  // stays nonzero, and the caller stops before it uses tags or values.
  for (const FieldAssign& v : *values) {
    if (v.field < LAYOUT_FIRST_CAPTION_FIELD) {
      status = edit_refuse(messages, v.name + ": a tag is one of the free fields FIELD_A to FIELD_E");
      continue;
    }
    // The spaces at both ends are cut just as scan_has_tags cuts those of a record's field; a
    // value that kept its padding would match no record.
    const int width = LAYOUT_FIELD_AT[v.field].width;
    int from = 0, to = width;
    while (from < to && v.bytes[from] == ' ') ++from;
    while (to > from && v.bytes[to - 1] == ' ') --to;
    // A blank value would select the records whose field is blank, so it is refused.
    if (from == to) {
      status = edit_refuse(messages, v.name + ": a tag needs a value");
      continue;
    }
    // The tag in UTF-8 selects the records to compare; the same value stays in *values as
    // Shift-JIS bytes, for the new records.
    tags->push_back({v.field, sjis_to_utf8(v.bytes + from, static_cast<size_t>(to - from))});
  }
  return status;
}

// The catalogue as a scan reads it: for a dry run both files read-only and
// the table under a shared lock, else opened to be written under the
// exclusive lock; the memo texts read through a read-only handle of their
// own either way.
struct ScanDb {
  // The destructor closes the memo handle alone. edit must go through edit_close, because that
  // call also takes the command's status and returns the one to leave with.
  EditDb edit;
  DbReadMemo memo;
  ~ScanDb() { dbt_close_read(&memo); }
};

// Open the catalogue and its memo file.  0, or the status after the reason.
int open_db(const ScanArgs& a, ScanDb* db) {
  // A dry run appends nothing and so skips edit_check_appendable. When the open itself fails, its
  // status goes straight back; a failure after it passes through edit_close.
  if (a.dry_run) {
    if (int status = edit_open_reading(&db->edit, "scan", a.path, true, a.wait)) return status;
  } else {
    if (int status = edit_open(&db->edit, "scan", a.path, true, a.wait)) return status;
    if (int status = edit_check_appendable(&db->edit)) return edit_close(&db->edit, status);
  }
  const std::string memo_name = name_memo_of(a.path);
  if (dbt_open_read(memo_name.c_str(), &db->memo) != DB_OK) {
    // Printed before edit_close, since closing may change errno.
    std::fprintf(stderr, "pelmo scan: %s: the memo file cannot be read: %s\n", memo_name.c_str(), std::strerror(errno));
    return edit_close(&db->edit, PELMO_UNUSABLE);
  }
  return 0;
}

// Runs before the write and whatever --quiet says, so the problems are on standard error even when
// the write fails later. left_out holds indices into walk.files, so change must come from a
// comparison of this same walk.
void print_reports(const ScanWalk& walk, const ScanChange& change) {
  std::string out;
  for (const ScanReport& r : walk.reports) out += "pelmo scan: " + scan_report_text(r) + "\n";
  for (const ScanLeftOut& l : change.left_out)
    out += "pelmo scan: " + scan_shown(walk.files[l.file].path) + ": " + l.why + "\n";
  std::fputs(out.c_str(), stderr);
}

}  // namespace

// Arguments and folders are checked before the table is opened, so a mistake in them takes no
// lock. The lock is then held over walk, comparison and write, so that the change is worked out
// and written against the same catalogue. The listing follows the close.
int pelmo_scan(int argc, char** argv) {
  ScanArgs a;
  if (int status = parse(argc, argv, &a)) return status;
  std::vector<std::string> roots;
  if (int status = resolve_folders(a, &roots)) return status;

  ScanDb db;
  if (int status = open_db(a, &db)) return status;
  // Once open_db has succeeded, an early return must go through this so that the table is closed.
  auto close = [&](int status) { return edit_close(&db.edit, status); };
  const FieldNames names = assign_names_of(&db.edit);
  ScanScope scope;
  scope.recursive = a.recursive;
  // roots keeps the real paths for the walk, while scope gets their keys, because in_scope
  // compares them with the keys of the records' paths.
  for (const std::string& r : roots) {
    std::string key;
    scan_path_key(r.data(), r.size(), &key);
    scope.folders.push_back(key);
  }
  std::vector<FieldAssign> tag_values;
  if (int status = parse_tags(&db.edit, names, a.tags, a.forms, &scope.tags, &tag_values)) return close(status);

  // The walk, then the catalogue as it stands after it.
  int64_t started_s = 0;
  int32_t started_ns = 0;
  // Taken before the walk, so that it comes before the moment at which the walk looks at a file.
  host_time_now(&started_s, &started_ns);
  Progress progress;
  progress_begin_counting(&progress, "files");
  ScanWalkAsk ask;
  ask.roots = roots;
  ask.recursive = a.recursive;
  ask.started_seconds = started_s;
  ask.started_nanoseconds = started_ns;
  ask.progress = &progress;
  // The catalogue's own files are no files of the catalogue: a scan of the
  // folder that holds them would find them changed by every scan.
  for (const int fd : {db_fd(&db.edit.table), db.memo.fd}) {
    // Device and inode identify the file itself, so it is passed by under another name, such as a
    // hard link, as well.
    HostFileId id{};
    if (host_fd_id(fd, &id)) ask.pass_by.push_back({id.device, id.inode});
  }
  ScanWalk walk;
  scan_walk(scan_host_source(), ask, &walk);
  progress_end(&progress);

  std::vector<ScanRecord> records;
  std::string why;
  // The records the file holds whole (a dry run reads a table cut short as
  // far as it goes; a scan that writes refused it at the open).
  const int table_fd = db_fd(&db.edit.table);
  const int64_t header_length = db.edit.table.header_length;
  // The division drops a record cut short: room for nine and a half records gives 9. If the header
  // then counts 12, whole is 9; if the file has room for 12 and the header counts 9, whole is 9
  // too.
  const int64_t held = (db.edit.table_size - header_length) / LAYOUT_RECORD_LENGTH;
  const int64_t whole = held < db.edit.table.record_count ? held : db.edit.table.record_count;
  if (scan_read_catalogue(table_fd, header_length, whole, &db.memo, scope, &records, &why) != 0) {
    std::fprintf(stderr, "pelmo scan: %s: %s; nothing was written\n", a.path, why.c_str());
    return close(PELMO_FAILED);
  }
  ScanChange change;
  scan_compare(walk, records, a.names, &change, a.forms);
  print_reports(walk, change);

  // Records are numbered from 1, so after 5000 whole ones the first new record is 5001. A dry run
  // lists the numbers its additions would get.
  const int64_t first_new = whole + 1;
  int status = PELMO_OK;
  // With nothing to add, update or mark, scan_write is not called at all, which is why a second
  // scan of unchanged folders writes nothing. Gone files count here only with --mark-missing.
  if (!a.dry_run && scan_change_writes(change, a.mark_missing)) {
    ScanWriteAsk write;
    write.mark_missing = a.mark_missing;
    write.tags = tag_values;
    write.forms = a.forms;
    status = scan_write(&db.edit, walk, records, change, write);
  }
  // The result of the close replaces status, so a failure to close is a failure of the scan, and
  // the change is listed only after both have succeeded.
  status = close(status);
  if (status != PELMO_OK) {
    std::fprintf(stderr, "pelmo scan: %s: nothing was written\n", a.path);
    return status;
  }
  if (!a.quiet) {
    OutBuffer out;
    out_begin(&out, 1, true);
    // change refers to files and records by index, so walk and records must still be as they were
    // compared.
    scan_list_change(walk, records, change, first_new, &out);
    out.bytes += scan_counts_line(walk, change, a.dry_run, a.mark_missing) + "\n";
    if (!out_flush(&out)) {
      std::fprintf(stderr, "pelmo scan: cannot write to standard output: %s\n", std::strerror(out.error));
      return PELMO_FAILED;
    }
  }
  return PELMO_OK;
}

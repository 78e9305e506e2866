// The import's run.  The order of the work, and what a kill leaves:
//   1. The input is opened (standard input copied to a nameless file) and
//      the database checked and, when it exists, locked exclusively.
//   2. Append, termination held, in one pass that checks and writes: each
//      row converted and checked and, while no row has had a problem,
//      written past the ends that the headers count (texts from the memo
//      file's next block, records after the last counted one), where no
//      reader looks; the writes go behind the pass (host/write_behind.h).
//      It is one edit of the database (db/edit_journal.h), begun before the
//      first byte goes out: a problem, a failure or a termination cuts both
//      files back to where they ended, after every row was still checked so
//      that all problems are listed.  At the end the memo header, then the
//      table's count and date through the journal: a kill before that
//      leaves, once the next program has opened the database, the old one,
//      both files cut back; after it, the new one.
//   3. Replace, new and every dry run: a first pass converts and checks
//      every row, and any problem ends the run there with every file as it
//      was; then, termination held, a second pass converts and writes them.
//      Replace and new build both files beside the old names and put them
//      in place as one, through the database's journal (db/pair_replace.h),
//      over the old files (replace, as pelmo clear) or into the free names
//      (new): a kill leaves the old database (or none) or the new one, which
//      the next program that opens it finishes.
#include "pelmo/import/import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db/edit_journal.h"
#include "db/header.h"
#include "db/layout.h"
#include "db/memo.h"
#include "db/pair_replace.h"
#include "db/read_only.h"
#include "db/table.h"
#include "host/fault.h"
#include "host/file.h"
#include "host/file_lock.h"
#include "host/file_replace.h"
#include "host/signals.h"
#include "host/file_sync.h"
#include "jobs/new_database.h"
#include "jobs/open_pair.h"
#include "pelmo/cli/commands.h"
#include "pelmo/cli/done_line.h"
#include "pelmo/record/field_value.h"
#include "pelmo/record/read_table.h"
#include "pelmo/import/import_held.h"
#include "pelmo/import/import_input.h"
#include "pelmo/import/import_stdin.h"
#include "pelmo/import/import_keep.h"
#include "pelmo/import/import_notes.h"
#include "pelmo/import/import_row.h"
#include "pelmo/import/import_write.h"
#include "pelmo/jobs/job_common.h"

namespace {

// Rows between two looks for a termination while writing.
constexpr int64_t SLICE = 4096;
constexpr int64_t MAX_RECORDS = int64_t{1} << 30;           // as the table engine allows
constexpr int64_t MAX_TABLE_SIZE = (int64_t{1} << 31) - 1;  // bytes
constexpr int64_t MAX_BLOCK = (int64_t{1} << 31) - 1;

void say(const char* name, const std::string& what) {
  std::fprintf(stderr, "pelmo import: %s: %s\n", name, what.c_str());
}

// What the first pass found.
struct Totals {
  int64_t rows = 0;
  int64_t deleted = 0;
  int64_t blocks = 0;  // memo blocks of the rows' texts
  int64_t texts = 0;   // the rows' memo texts that hold a byte
  int64_t text_bytes = 0;
};

struct Run {
  const ImportOptions* o;
  PelmoJobNames names{};
  const char* name = nullptr;  // the table's name as the file layer takes it
  std::string memo_name;
  ImportInput in;
  ImportColumns columns;
  ImportProblems problems;
  ImportProblems notes;   // values stored as given, worth a look (import_notes.h)
  ImportChanged changed;  // values with characters stored as others
  // The existing database (append, replace).
  DbTable table{};
  DbMemo memo{};
  unsigned char record1[LAYOUT_RECORD_LENGTH];
  unsigned char record2[LAYOUT_RECORD_LENGTH];
  bool has_record1 = false;
  std::string help_text;  // replace: record 2's text; new: the help text
  // New: the caption each free field takes from a column name (UTF-8).
  std::string caption[LAYOUT_CAPTION_COUNT];
  bool caption_taken[LAYOUT_CAPTION_COUNT] = {};
  int64_t records_before = 2;                 // the table's records before the import
  HostFileStamp table_stamp{}, memo_stamp{};  // replace: the old files as they were read
  ImportHeld held;                            // replace: what the old file records hold
  ImportLeftOut left_out;                     // replace: what rows that name a record leave out of it
  ReadDb old;                                 // replace: the old memo file (old.memo), for the texts rows keep
  Totals totals;
  // Append: the rows that carry the record or stamp of an export, and the
  // first of them.
  int64_t exported_rows = 0, first_exported = 0;
};

// ---- names ---------------------------------------------------------------

// The database's name for the file layer (and the jobs' checks) and the
// input's, taken as the job commands take their names: relative to the
// current directory, exactly the bytes given.  0, or the status after a
// message.
int take_names(Run* r) {
  r->names.given[0] = r->o->table;
  r->names.count = 1;
  if (r->o->input != "-") r->names.given[r->names.count++] = r->o->input.c_str();
  const int want = r->names.count;
  if (int status = pelmo_job_take_names("import", &r->names)) return status;
  r->names.wait_seconds = r->o->wait_seconds;
  r->name = r->names.name[0].c_str();
  r->memo_name = name_memo_of(r->name);
  r->in.path = want == 2 ? r->names.name[1] : r->o->input;
  return 0;
}

// ---- the input -------------------------------------------------------------

int open_input(Run* r) {
  const ImportOptions& o = *r->o;
  const char* shown = o.input == "-" ? "standard input" : o.input.c_str();
  int fd = -1;
  if (o.input == "-") {
    std::string why;
    fd = import_spool_stdin(&why);
    if (fd < 0) {
      say(shown, why);
      return PELMO_FAILED;
    }
  }
  // SQLite opens the name itself, as it was given.
  const std::string path = o.format == IMPORT_SQLITE ? o.input : r->in.path;
  r->in.delimiter = o.delimiter;
  r->in.from_cp932 = o.cp932;
  if (!import_open(&r->in, o.format, path, fd)) {
    say(shown, r->in.error);
    return PELMO_FAILED;
  }
  r->columns.format = o.format;
  r->columns.forms = o.nec_forms ? SJIS_FORMS_NEC : SJIS_FORMS_CP932;
  return 0;
}

// ---- columns ---------------------------------------------------------------

// New: a column whose name is no fixed name and no FIELD_A .. FIELD_E takes
// the first free field no column has taken, its name as the caption.
bool map_new_columns(Run* r, int64_t row) {
  const FieldNames plain = field_names_of(nullptr);
  bool ok = true;
  for (size_t i = r->columns.field.size(); i < r->in.columns.size(); ++i) {
    const std::string& name = r->in.columns[i];
    int field = field_name_find(plain, name);
    const std::string where = row > 0 ? "row " + std::to_string(row) + ": " : "";
    if (field >= LAYOUT_FIRST_CAPTION_FIELD && field < LAYOUT_SOURCELIST_FIELD) {
      const int k = field - LAYOUT_FIRST_CAPTION_FIELD;
      if (r->caption_taken[k] && !r->caption[k].empty()) {
        import_problem(&r->problems, where + "the column \"" + name + "\" comes after the column \"" + r->caption[k] +
                                         "\" took its field as a caption");
        ok = false;
      }
      r->caption_taken[k] = true;
    } else if (field == FIELD_NAME_UNKNOWN) {
      int k = 0;
      while (k < LAYOUT_CAPTION_COUNT && r->caption_taken[k]) ++k;
      unsigned char bytes[LAYOUT_CAPTION_WIDTH];
      FieldValueError why;
      if (k == LAYOUT_CAPTION_COUNT) {
        import_problem(&r->problems, where + "the column \"" + name +
                                         "\" names no field, and the five free fields have their columns already");
        ok = false;
      } else if (name.find_first_not_of(' ') == std::string::npos) {
        import_problem(&r->problems, where + "a column without a name");
        ok = false;
      } else if (field_value_to_sjis(name.data(), name.size(), LAYOUT_CAPTION_WIDTH, reinterpret_cast<char*>(bytes),
                                     &why, r->columns.forms) != FIELD_VALUE_OK) {
        import_problem(&r->problems,
                       where + "the column name \"" + name + "\" as a caption: " + field_value_reason(why));
        ok = false;
      } else {
        r->caption[k] = name;
        r->caption_taken[k] = true;
        field = LAYOUT_FIRST_CAPTION_FIELD + k;
      }
    }
    if (field != FIELD_NAME_UNKNOWN && field != FIELD_NAME_RECORD && field != FIELD_NAME_STAMP) {
      for (size_t k = 0; k < i; ++k) {
        if (r->columns.field[k] != field) continue;
        import_problem(&r->problems,
                       where + "the columns \"" + r->in.columns[k] + "\" and \"" + name + "\" name the same field");
        ok = false;
        break;
      }
    }
    r->columns.field.push_back(field);
  }
  return ok;
}

bool map_columns(Run* r, int64_t row) {
  if (r->columns.field.size() == r->in.columns.size()) return true;
  if (r->o->mode == IMPORT_NEW) return map_new_columns(r, row);
  return import_map_columns(&r->columns, r->in.columns, row, &r->problems);
}

// The columns of a CSV header mapped, and those no row's record takes (the
// export's record and stamp in a new database, and in an append of such
// rows as new records) read past without being kept.  Why: an export's
// rows carry them, and each column kept costs the reading of every row.
void map_header(Run* r) {
  map_columns(r, 0);
  // Why not without --add-new: an append refuses the rows of an export by
  // these columns (check_exported).
  const bool unused = r->o->mode == IMPORT_NEW || (r->o->mode == IMPORT_APPEND && r->o->add_new);
  if (r->in.format != IMPORT_CSV || !unused) return;
  r->in.skip.assign(r->columns.field.size(), 0);
  for (size_t k = 0; k < r->columns.field.size(); ++k)
    r->in.skip[k] = r->columns.field[k] == FIELD_NAME_RECORD || r->columns.field[k] == FIELD_NAME_STAMP;
}

// New: record 1 with the captions the columns gave (left-aligned; a free
// field without a caption column keeps its default caption).
void new_caption_record(const Run* r, unsigned char record[LAYOUT_RECORD_LENGTH]) {
  std::memset(record, ' ', LAYOUT_RECORD_LENGTH);
  for (int k = 0; k < LAYOUT_CAPTION_COUNT; ++k) {
    char* at = reinterpret_cast<char*>(record + 1 + LAYOUT_FIELD_AT[LAYOUT_FIRST_CAPTION_FIELD + k].offset);
    FieldValueError why;
    if (r->caption[k].empty() || field_value_to_sjis(r->caption[k].data(), r->caption[k].size(), LAYOUT_CAPTION_WIDTH,
                                                     at, &why, r->columns.forms) != FIELD_VALUE_OK)
      std::memcpy(at, LAYOUT_CAPTIONS[k], LAYOUT_CAPTION_WIDTH);
  }
}

// ---- the database --------------------------------------------------------

// Append and replace: open, check and lock the database, and keep what
// the import needs of it.  0, or the exit status after a message.
int open_database(Run* r) {
  // The exclusive lock on the table (shared for a dry run) is held until
  // the import ends; the memo file goes with its table.
  // Why unchanged: a refused or failed import leaves the table as it was,
  // also a header of day 0; what it writes, it writes itself.
  if (int status = pelmo_job_open("import", r->names, 0, r->o->dry_run ? JOB_TABLE_READ : JOB_TABLE_WRITE, false,
                                  &r->table, &r->memo))
    return status;
  const char* given = r->names.given[0];
  const char* refusal = nullptr;
  if (!host_fd_is_name(db_fd(&r->table), r->name)) {
    refusal = "not a regular file of its own name (give the file a symbolic link names)";
  } else if (!host_fd_is_name(dbt_fd(&r->memo), r->memo_name.c_str())) {
    refusal = "its memo file is no regular file of its own name";
  } else if (r->o->mode == IMPORT_REPLACE && !host_dir_writable(r->name)) {
    refusal = "its directory takes no new file, so the new database cannot be built beside it";
  }
  if (!refusal &&
      (!host_file_stamp(db_fd(&r->table), &r->table_stamp) || !host_file_stamp(dbt_fd(&r->memo), &r->memo_stamp)))
    refusal = "its files cannot be looked at";
  if (refusal) {
    say(given, refusal);
    return PELMO_FAILED;
  }
  const int32_t count = db_reccount(&r->table);
  if (r->o->mode == IMPORT_APPEND) r->records_before = count;
  // Why before the input is read: an append would write over what follows
  // the counted records, or the texts past the memo file's next block.
  if (r->o->mode == IMPORT_APPEND) {
    const std::string damage =
        db_edit_damage(db_fd(&r->table), db_record_offset(&r->table, static_cast<int64_t>(count) + 1), dbt_fd(&r->memo),
                       r->memo.next_block);
    if (!damage.empty()) {
      say(given, damage);
      return PELMO_FAILED;
    }
  }
  // Why: a row appended to a table without them would take the place of
  // the caption record or the help record.
  if (count < LAYOUT_HELP_RECORD) {
    say(given, "holds no caption record and help record (pelmo clear makes them)");
    return PELMO_FAILED;
  }
  r->has_record1 = count >= LAYOUT_CAPTION_RECORD && db_read(&r->table, LAYOUT_CAPTION_RECORD, r->record1 + 1) == DB_OK;
  r->record1[0] = r->table.current_flag;
  r->columns.names = field_names_of(r->has_record1 ? r->record1 + 1 : nullptr);
  if (r->o->mode != IMPORT_REPLACE) return 0;
  // Replace keeps records 1 and 2, and record 2's text (the help text).
  if (!r->has_record1 || db_read(&r->table, LAYOUT_HELP_RECORD, r->record2 + 1) != DB_OK) {
    say(given, "its caption record and help record cannot be read");
    return PELMO_FAILED;
  }
  r->record2[0] = r->table.current_flag;
  ReadDb help;  // the help text's memo file
  const char* text = nullptr;
  long length = 0;
  const int32_t block =
      dbt_field_block(reinterpret_cast<const char*>(r->record2 + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset));
  if (block > 0 && dbt_open_read(r->memo_name.c_str(), &help.memo) == DB_OK &&
      block < static_cast<int64_t>(help.memo.next_block) && dbt_read_text(&help.memo, block, &text, &length) == DB_OK) {
    r->help_text.assign(text, static_cast<size_t>(length));
  } else {
    say(given, "warning: the help record's memo text cannot be read; the help text is stored anew");
    r->help_text = LAYOUT_HELP_TEXT;
  }
  // Why no check: a memo file that cannot be opened stays closed, and rows
  // keep no text of it.
  dbt_open_read(r->memo_name.c_str(), &r->old.memo);
  return 0;
}

// ---- the passes ----------------------------------------------------------

// Why the rows counted so far are more than the files can hold (records of
// a table, blocks of a memo file), or empty.
std::string beyond_limits(const Run* r) {
  const int64_t records = r->records_before + r->totals.rows;
  if (records >= MAX_RECORDS || LAYOUT_HEADER_LENGTH + records * LAYOUT_RECORD_LENGTH + 1 > MAX_TABLE_SIZE)
    return "the table would hold " + done_count(records) + " records, more than a table can";
  const int64_t first = r->o->mode == IMPORT_APPEND ? r->memo.next_block : 1;
  if (first + r->totals.blocks + (r->o->mode == IMPORT_APPEND ? 0 : 8) > MAX_BLOCK)
    return "the memo texts would need more blocks than a memo file can number";
  return std::string();
}

// Replace: a row that names an old record (its record column) keeps that
// record's bytes where its values are the stored texts, so that an export
// put back gives every byte back, and a value or memo text it changes is
// converted again as an edit of the stored one (import_convert_edit), so
// that what the change leaves alone keeps its codes (a memo text's
// untouched lines, a character with two codes).  Nothing happens for a row
// without one, or when the old record cannot be read.  True with *stored
// the old record (flag and image) and *text its memo text when the row
// names one that was read.  A value that no longer converts is added to p.
bool keep_stored(Run* r, const ImportRow& row, int64_t rn, ImportRecord* record, unsigned char* stored,
                 std::string* text, ImportProblems* p) {
  if (r->o->mode != IMPORT_REPLACE) return false;
  int64_t n = 0;
  for (int k = 0; k < row.count && n == 0; ++k) {
    const Cell& cell = row.cells[static_cast<size_t>(k)];
    if (cell.column < static_cast<int>(r->columns.field.size()) &&
        r->columns.field[static_cast<size_t>(cell.column)] == FIELD_NAME_RECORD)
      n = import_record_number(cell);
  }
  if (n < LAYOUT_FIRST_FILE_RECORD || n > db_reccount(&r->table)) return false;
  if (host_file_pread(db_fd(&r->table), stored, LAYOUT_RECORD_LENGTH, db_record_offset(&r->table, n)) !=
      LAYOUT_RECORD_LENGTH)
    return false;
  text->clear();
  int64_t block = 0;
  if (r->old.memo.fd >= 0 &&
      dbt_parse_pointer(stored + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset, &block) == DBT_POINTER_BLOCK &&
      block < static_cast<int64_t>(r->old.memo.next_block)) {
    const char* bytes = nullptr;
    long length = 0;
    if (dbt_read_text(&r->old.memo, block, &bytes, &length) == DB_OK) text->assign(bytes, static_cast<size_t>(length));
  }
  import_keep_stored(r->columns, row, stored, *text, record);
  for (int k = 0; k < row.count; ++k) {
    const Cell& cell = row.cells[static_cast<size_t>(k)];
    if (cell.column >= static_cast<int>(r->columns.field.size())) continue;
    const int field = r->columns.field[static_cast<size_t>(cell.column)];
    if (field < 0 || field > LAYOUT_SOURCELIST_FIELD) continue;
    const LayoutField& f = LAYOUT_FIELD_AT[field];
    const bool changes = field == LAYOUT_SOURCELIST_FIELD
                             ? record->memo != *text
                             : std::memcmp(record->record + 1 + f.offset, stored + 1 + f.offset,
                                           static_cast<size_t>(f.width)) != 0;
    if (changes) import_convert_edit(r->columns, r->in.columns, rn, cell, field, stored, *text, record, p);
  }
  return true;
}

// True when the row carries a value in a column record or stamp: a row of
// pelmo export, which names the record it came from.
bool carries_record(const Run* r, const ImportRow& row) {
  for (int k = 0; k < row.count; ++k) {
    const Cell& cell = row.cells[static_cast<size_t>(k)];
    if (cell.column >= static_cast<int>(r->columns.field.size())) continue;
    const int field = r->columns.field[static_cast<size_t>(cell.column)];
    if ((field == FIELD_NAME_RECORD || field == FIELD_NAME_STAMP) && cell.kind != CELL_NULL &&
        (cell.kind != CELL_TEXT || cell.text.find_first_not_of(' ') != std::string::npos))
      return true;
  }
  return false;
}

const char* shown_input(const Run* r) { return r->o->input == "-" ? "standard input" : r->o->input.c_str(); }

// Check the row just read, convert it into *record and count it in the
// totals.  False when it has a problem (added to r->problems).
bool take_row(Run* r, const ImportRow& row, ImportRecord* record) {
  const int64_t n = r->in.rows;
  if (!map_columns(r, n)) return false;
  if (r->o->mode == IMPORT_APPEND && !r->o->add_new && carries_record(r, row) && r->exported_rows++ == 0)
    r->first_exported = n;
  const int64_t before = r->problems.count;
  if (!import_convert(r->columns, r->in.columns, n, row, record, &r->problems)) return false;
  unsigned char stored[LAYOUT_RECORD_LENGTH];
  std::string text;
  const bool kept = r->o->mode == IMPORT_REPLACE && keep_stored(r, row, n, record, stored, &text, &r->problems);
  if (kept) import_count_left_out(r->columns.field, row, n, stored, static_cast<int64_t>(text.size()), &r->left_out);
  // A value the row changes (or a new record's) that is not in the form
  // pelmo add writes: a warning, or with --strict a problem.
  import_note_status_forms(r->columns, r->in.columns, row, n, r->records_before + r->totals.rows + 1, *record,
                           kept ? stored : nullptr, r->o->strict ? &r->problems : &r->notes);
  import_count_changed_row(r->columns, row, *record, kept ? stored : nullptr, text, &r->changed);
  ++r->totals.rows;
  if (record->deleted) ++r->totals.deleted;
  r->totals.blocks += import_text_blocks(record->memo.size());
  if (!record->memo.empty()) {
    ++r->totals.texts;
    r->totals.text_bytes += static_cast<int64_t>(record->memo.size());
  }
  return r->problems.count == before;
}

// List the problems found and say that nothing was imported.  Returns the
// exit status.
int say_problems(const Run* r) {
  for (const std::string& p : r->problems.shown) std::fprintf(stderr, "%s\n", p.c_str());
  if (r->problems.count > static_cast<int64_t>(r->problems.shown.size()))
    std::fprintf(stderr, "... and %s more problems\n",
                 done_count(r->problems.count - static_cast<int64_t>(r->problems.shown.size())).c_str());
  std::fprintf(stderr, "pelmo import: %s: nothing imported: %s %s in %s\n", r->names.given[0],
               done_count(r->problems.count).c_str(), r->problems.count == 1 ? "problem" : "problems", shown_input(r));
  return PELMO_FAILED;
}

// The first pass: every row checked, the totals counted.  0, or the exit
// status after the problems are listed.
int check_rows(Run* r) {
  ImportRow row;
  ImportRecord record;
  map_header(r);
  for (;;) {
    const int got = import_next(&r->in, &row);
    if (got < 0) {
      say(shown_input(r), r->in.error);
      return PELMO_FAILED;
    }
    if (got == 0) break;
    take_row(r, row, &record);
  }
  return r->problems.count == 0 ? 0 : say_problems(r);
}

// The words for why a writer stopped.
std::string write_failure(const ImportWriter& w) {
  return w.error == ENOSPC ? "the disk is full"
         : w.error == 0    ? "its journal cannot be made beside it"
                           : "a write failed";
}

// The second pass: the rows read and converted again, each written.  False
// when the input cannot be read, no longer converts as it did (it changed
// meanwhile), a write fails, or a termination arrived.
bool write_rows(Run* r, ImportWriter* w, std::string* why) {
  if (!import_rewind(&r->in)) {
    *why = r->in.error;
    import_writer_stop(w);
    return false;
  }
  ImportRow row;
  ImportRecord record;
  ImportProblems problems;
  int64_t written = 0;
  // Whatever stops the writing waits for the writes handed over first.
  auto stop = [&](const std::string& what) {
    *why = what;
    import_writer_stop(w);
    return false;
  };
  for (;;) {
    const int got = import_next(&r->in, &row);
    if (got < 0) return stop(r->in.error);
    if (got == 0) break;
    if (!map_columns(r, r->in.rows) ||
        !import_convert(r->columns, r->in.columns, r->in.rows, row, &record, &problems) || written == r->totals.rows)
      return stop("the input changed while it was read");
    unsigned char stored[LAYOUT_RECORD_LENGTH];
    std::string text;
    keep_stored(r, row, r->in.rows, &record, stored, &text, &problems);
    if (problems.count != 0) return stop("the input changed while it was read");
    if (!import_writer_add(w, record.record, record.memo.data(), record.memo.size(), true))
      return stop(write_failure(*w));
    ++written;
    if (written % SLICE == 0 && host_termination_pending()) return stop("stopped by a signal");
  }
  if (written != r->totals.rows) return stop("the input changed while it was read");
  if (!import_writer_finish(w)) {
    *why = write_failure(*w);
    return false;
  }
  return true;
}

// ---- the writing -----------------------------------------------------------

// Append: refuse the rows of an export, which name the records they came
// from, unless --add-new asks for them as new records: appended, they would
// stand beside those records, each file twice.  0, or 1 after the reason.
int check_exported(const Run* r) {
  if (r->exported_rows == 0) return 0;
  const char* given = r->names.given[0];
  say(given, "the input is an export of file records: " +
                 (r->exported_rows == 1 ? "row " + std::to_string(r->first_exported) + " carries"
                                        : done_count(r->exported_rows) + " rows (the first row " +
                                              std::to_string(r->first_exported) + ") carry") +
                 " the record number or stamp of the record it came from");
  say(given,
      "nothing imported: give --update to change those records, --replace to make the rows the file records, "
      "or --add-new to append the rows as new records");
  return PELMO_FAILED;
}

// Append, in one pass: each row is checked and, while no row has had a
// problem, written past the ends the headers count, where no reader looks;
// the edit (db/edit_journal.h) begins before the first byte goes out, so a
// refusal found before then has written nothing.  The rows after a problem
// are only checked, so that every problem is listed; so are those after a
// row of an export (check_exported).  Then the memo
// header, and the table's count through the edit; a problem, a failure or a
// termination cuts both files back to where they ended instead.
int append_rows(Run* r) {
  const char* given = r->names.given[0];
  const int tfd = db_fd(&r->table), mfd = dbt_fd(&r->memo);
  const int32_t count = db_reccount(&r->table);
  const int64_t table_end = db_record_offset(&r->table, static_cast<int64_t>(count) + 1);
  if (const std::string damage = db_edit_damage(tfd, table_end, mfd, r->memo.next_block); !damage.empty()) {
    say(given, "nothing imported: " + damage);
    return PELMO_FAILED;
  }
  DbEdit edit;
  ImportWriter w;
  import_writer_begin(&w, tfd, table_end, mfd, r->memo.next_block);
  w.before_first_write = [&] {
    return db_edit_begin(&edit, r->name, tfd, table_end, mfd, r->memo.next_block) == 0 &&
           db_edit_appending(&edit, true, true) == 0;
  };
  // Whatever stops the pass takes back what it wrote, once the writes
  // handed over are made.
  auto take_back = [&] {
    import_writer_stop(&w);
    if (db_edit_take_back(&edit) != 0)
      say(given, "what was written could not all be taken back; the next program that opens the database does it");
  };
  auto refuse = [&](const std::string& what) {
    take_back();
    say(given, what);
    return PELMO_FAILED;
  };
  ImportRow row;
  ImportRecord record;
  map_header(r);
  std::string stopped;
  for (int64_t read = 1;; ++read) {
    const int got = import_next(&r->in, &row);
    if (got < 0) {
      take_back();
      say(shown_input(r), r->in.error);
      return PELMO_FAILED;
    }
    if (got == 0) break;
    if (read % SLICE == 0 && host_termination_pending()) {
      stopped = "stopped by a signal";
      break;
    }
    if (!take_row(r, row, &record) || r->problems.count > 0 || r->exported_rows > 0) continue;
    const std::string beyond = beyond_limits(r);
    if (!beyond.empty()) return refuse(beyond);
    if (!import_writer_add(&w, record.record, record.memo.data(), record.memo.size(), true)) {
      stopped = write_failure(w);
      break;
    }
  }
  if (stopped.empty() && r->problems.count > 0) {
    take_back();
    return say_problems(r);
  }
  if (stopped.empty() && r->exported_rows > 0) {
    take_back();
    return check_exported(r);
  }
  if (stopped.empty() && !import_writer_finish(&w)) stopped = write_failure(w);
  if (stopped.empty() && (host_file_sync(mfd) != 0 || !import_write_memo_header(mfd, w.next_block)))
    stopped = "a write failed";
  unsigned char header[DB_HEADER_SIZE];
  if (stopped.empty()) {
    r->table.record_count = static_cast<int32_t>(count + r->totals.rows);
    if (db_header_image(&r->table, header) != DB_OK) stopped = "the table's header cannot be read";
  }
  if (!stopped.empty()) return refuse("nothing imported, the database is as it was: " + stopped);
  db_edit_hold(&edit, 0, header, DB_HEADER_SIZE);
  switch (db_edit_commit(&edit)) {
    case DB_EDIT_MADE: r->memo.next_block = w.next_block; return 0;
    case DB_EDIT_UNMADE: say(given, "nothing imported, the database is as it was: a write failed"); break;
    case DB_EDIT_PENDING:
      say(given,
          "the import could not be finished; its journal keeps it, and the next program that opens "
          "the database makes it whole or takes it back");
      break;
  }
  return PELMO_FAILED;
}

// Records 1 and 2 of the rebuilt table: the old ones for a replace; for a
// new database the captions of the input's columns and the standard help
// record, whose text *r then holds.
void first_two_records(Run* r, unsigned char* record1, unsigned char* record2) {
  if (r->o->mode == IMPORT_REPLACE) {
    std::memcpy(record1, r->record1, LAYOUT_RECORD_LENGTH);
    std::memcpy(record2, r->record2, LAYOUT_RECORD_LENGTH);
    return;
  }
  new_caption_record(r, record1);
  const char* values[LAYOUT_FIELD_COUNT] = {LAYOUT_HELP_NAME, "", "", "", LAYOUT_HELP_NOTICE};
  char image[LAYOUT_RECORD_LENGTH];
  layout_format_record(image, values);
  record2[0] = ' ';
  std::memcpy(record2 + 1, image, LAYOUT_IMAGE_LENGTH);
  r->help_text = LAYOUT_HELP_TEXT;
}

// Make the empty table and memo file in the descriptors of new_table and
// new_memo, which they take over (table open on the first, *memo_fd the
// second), and write the whole database into them: records 1 and 2, every
// row, both headers.  The new files are closed whatever the outcome.
// Returns true, or false with *why.
bool write_new_files(Run* r, HostReplace* new_table, HostReplace* new_memo, std::string* why) {
  DbTable table{};
  int memo_fd = -1;
  *why = "its new files cannot be made beside it";
  const int fd = new_table->fd;
  new_table->fd = -1;
  bool ok = db_create_fd(fd, LAYOUT_FIELD_COUNT, LAYOUT_FIELDS) == DB_OK && db_open_fd(fd, &table) == DB_OK;
  if (!ok) host_file_close(fd);
  memo_fd = new_memo->fd;
  new_memo->fd = -1;
  ok = ok && dbt_create_fd(memo_fd) == DB_OK;
  if (ok) {
    ImportWriter w;
    import_writer_begin(&w, db_fd(&table), db_record_offset(&table, 1), memo_fd, 1);
    unsigned char record1[LAYOUT_RECORD_LENGTH], record2[LAYOUT_RECORD_LENGTH];
    first_two_records(r, record1, record2);
    import_writer_add(&w, record1, nullptr, 0, false);
    import_writer_add(&w, record2, r->help_text.data(), r->help_text.size(), true);
    why->clear();
    ok = write_rows(r, &w, why);
    if (ok) {
      table.record_count = static_cast<int32_t>(2 + r->totals.rows);
      ok = import_write_memo_header(memo_fd, w.next_block) && db_flush_header(&table) == DB_OK;
      if (!ok) *why = "a write failed";
    }
  }
  const bool closed = db_close(&table) == DB_OK;
  const bool memo_closed = memo_fd < 0 || host_file_close(memo_fd) == 0;
  if (ok && (!closed || !memo_closed)) {
    ok = false;
    *why = "a write failed";
  }
  return ok;
}

// Put the new files of pair, forced to the disk, in the place of the old
// ones (replace) or under the names that must still be free (new), as one
// (db/pair_replace.h).  Returns 0, -1 with *why and the names as they were,
// or 1 when the new table is in place but the memo file could not follow it.
int put_new_files(Run* r, DbPairReplace* pair, const HostFileId& like_table, const HostFileId& like_memo,
                  std::string* why) {
  if (db_pair_ready(pair, like_table, like_memo) != 0) {
    *why = "the new files could not be forced to the disk";
    return -1;
  }
  // Why the stamps: a program that takes no lock may have written the old
  // files while the new ones were built; its changes would be lost.
  const bool replace = r->o->mode == IMPORT_REPLACE;
  switch (db_pair_put(pair, replace ? &r->table_stamp : nullptr, replace ? &r->memo_stamp : nullptr)) {
    case DB_PAIR_PUT: return 0;
    case DB_PAIR_CHANGED: *why = "it was changed meanwhile by a program that takes no lock"; return -1;
    case DB_PAIR_NAMES_TAKEN: *why = "its names were taken meanwhile"; return -1;
    case DB_PAIR_NOT_PUT: *why = "the new files could not be put in their place"; return -1;
    case DB_PAIR_HALF:
    case DB_PAIR_WITH_UNNAMED: return 1;  // no companion here: the memo file did not follow
  }
  return -1;
}

// Replace and new: both files built beside the names and put in place.
int rebuild(Run* r) {
  const char* given = r->names.given[0];
  HostFileId like_table = host_new_file_like(), like_memo = like_table;
  if (r->o->mode == IMPORT_REPLACE &&
      (!host_fd_id(db_fd(&r->table), &like_table) || !host_fd_id(dbt_fd(&r->memo), &like_memo))) {
    say(given, "the database's files cannot be looked at");
    return PELMO_FAILED;
  }
  DbPairReplace pair;
  std::string why = "its new files cannot be made beside it";
  bool ok = db_pair_begin(r->name, r->o->mode == IMPORT_NEW ? DB_PAIR_NEW : DB_PAIR_REPLACE, like_table, &pair) == 0;
  if (const std::string blocker = ok ? "" : db_pair_blocker(given); !blocker.empty())
    why += ": " + blocker + " already exists (remove it)";
  ok = ok && write_new_files(r, &pair.table, &pair.memo, &why);
  int put = -1;
  if (ok) put = put_new_files(r, &pair, like_table, like_memo, &why);
  db_pair_end(&pair);
  if (put > 0) {
    say(given,
        "the new table is in place, but the new memo file could not follow it; the next program that opens the "
        "database puts it there");
    return PELMO_FAILED;
  }
  if (put != 0) {
    say(given, std::string("nothing imported") +
                   (r->o->mode == IMPORT_REPLACE ? ", the database is as it was: " : ": ") + why);
    return PELMO_FAILED;
  }
  return 0;
}

// Replace: refuse an input that does not speak of what the file records
// hold (no rows at all, or no column for a field that holds data), so that
// nothing goes that the input was not told to remove.  0, or 1 after the
// reasons.
int check_losses(Run* r) {
  if (r->o->mode != IMPORT_REPLACE) return 0;
  const char* given = r->names.given[0];
  if (!import_count_held(&r->table, r->memo_name.c_str(), &r->held)) {
    say(given, "its file records cannot be read");
    return PELMO_FAILED;
  }
  if (r->totals.rows == 0 && r->held.records > 0) {
    say(given, "the input holds no rows; --replace would remove all " + done_count(r->held.records) +
                   (r->held.records == 1 ? " file record" : " file records") + " (pelmo clear empties a table)");
    return PELMO_FAILED;
  }
  if (r->o->drop_missing) return 0;
  // A column no row has, and the keys that rows naming a record lack (JSON
  // Lines): what their records hold there would go.
  const std::vector<std::string> losses = import_losses(r->held, r->columns.field, r->columns.names);
  const std::vector<std::string> left = import_left_out_losses(r->left_out, r->columns.field, r->columns.names);
  if (losses.empty() && left.empty()) return 0;
  for (const std::string& loss : losses) say(given, loss);
  for (const std::string& loss : left) say(given, loss);
  const std::string give = left.empty()     ? "give the input those columns"
                           : losses.empty() ? "give those rows those keys"
                                            : "give the input those columns and those rows those keys";
  say(given, "nothing imported: " + give + (left.empty() ? "" : " (--update changes only the values a row gives)") +
                 ", or --drop-missing to lose what they hold");
  return PELMO_FAILED;
}

// The bytes the import writes, for the free-space check.
int64_t bytes_needed(const Run* r) {
  int64_t n = r->totals.rows * LAYOUT_RECORD_LENGTH + r->totals.blocks * DBT_BLOCK;
  if (r->o->mode != IMPORT_APPEND) {
    n += LAYOUT_HEADER_LENGTH + 2 * LAYOUT_RECORD_LENGTH + DBT_BLOCK +
         import_text_blocks(r->o->mode == IMPORT_NEW ? std::strlen(LAYOUT_HELP_TEXT) : r->help_text.size()) * DBT_BLOCK;
  }
  return n;
}

// The free space, and the limits of the formats (beyond_limits).  0, or 1
// after a message.
int check_room(const Run* r) {
  const char* given = r->names.given[0];
  const std::string beyond = beyond_limits(r);
  if (!beyond.empty()) {
    say(given, beyond);
    return PELMO_FAILED;
  }
  const int64_t need = bytes_needed(r);
  const int64_t free_bytes = host_free_bytes(r->name);
  if (free_bytes >= 0 && free_bytes <= need) {
    say(given, "not enough free disk space: the import writes " + done_count(need) + " bytes, " +
                   done_count(free_bytes) + " are free");
    return PELMO_FAILED;
  }
  return 0;
}

void summary(const Run* r) {
  const Totals& t = r->totals;
  if (r->o->dry_run && r->o->mode == IMPORT_REPLACE) {
    // What goes and what comes, for a person to weigh before the run.
    const ImportHeld& h = r->held;
    std::printf(
        "%s: would replace %s %s (%s marked deleted, %s %s, %s) by %s %s (%s marked deleted, %s %s, %s); "
        "the table would hold %s records\n",
        r->names.given[0], done_count(h.records).c_str(), h.records == 1 ? "file record" : "file records",
        done_count(h.marked).c_str(), done_count(h.texts).c_str(), h.texts == 1 ? "memo text" : "memo texts",
        done_size(h.text_bytes).c_str(), done_count(t.rows).c_str(), t.rows == 1 ? "record" : "records",
        done_count(t.deleted).c_str(), done_count(t.texts).c_str(), t.texts == 1 ? "memo text" : "memo texts",
        done_size(t.text_bytes).c_str(), done_count(r->records_before + t.rows).c_str());
    return;
  }
  const char* verb = r->o->dry_run ? (r->o->mode == IMPORT_APPEND    ? "would append"
                                      : r->o->mode == IMPORT_REPLACE ? "would replace the file records by"
                                                                     : "would create the database with")
                                   : (r->o->mode == IMPORT_APPEND    ? "appended"
                                      : r->o->mode == IMPORT_REPLACE ? "replaced the file records by"
                                                                     : "created the database with");
  const int64_t total = r->records_before + t.rows;
  std::printf("%s: %s %s %s (%s marked deleted) and their memo texts (%s bytes); the table %s %s records\n",
              r->names.given[0], verb, done_count(t.rows).c_str(), t.rows == 1 ? "record" : "records",
              done_count(t.deleted).c_str(), done_count(t.blocks * DBT_BLOCK).c_str(),
              r->o->dry_run ? "would hold" : "holds", done_count(total).c_str());
}

}  // namespace

int import_run(const ImportOptions& o) {
  Run r;
  r.o = &o;
  // Whatever of the database is still open when the import ends is closed then.
  JobPairGuard database(&r.table, &r.memo);
  int status = take_names(&r);
  if (status != 0) return status;
  status = open_input(&r);
  if (status == 0) {
    if (o.mode == IMPORT_NEW) {
      const int code = job_create_check(r.names.name[0].data());
      if (code != JOB_OK) status = pelmo_job_refused("import", r.names, 0, code);
    } else {
      status = open_database(&r);
    }
  }
  // Append checks and writes in one pass (append_rows); the other modes, and
  // every dry run, check every row first.
  const bool one_pass = o.mode == IMPORT_APPEND && !o.dry_run;
  if (status == 0 && !one_pass) status = check_rows(&r);
  if (status == 0 && !one_pass) status = check_exported(&r);
  if (status == 0) status = check_losses(&r);
  if (status == 0 && !one_pass) status = check_room(&r);
  if (status == 0 && !o.dry_run) {
    // A termination that arrives meanwhile acts when the files are whole, or
    // when what was written is gone again.
    TerminationHold hold;
    fault_step(IMPORT_STEP_WRITING);
    status = o.mode == IMPORT_APPEND ? append_rows(&r) : rebuild(&r);
    import_close(&r.in);
    job_close_pair(&r.table, &r.memo);
  }
  if (status == 0) {
    // What was stored as given, said once it is stored.
    import_say_status_notes(r.names.given[0], r.notes, o.dry_run);
    import_say_changed(r.names.given[0], r.changed, o.dry_run);
    summary(&r);
  }
  import_close(&r.in);
  return status;
}

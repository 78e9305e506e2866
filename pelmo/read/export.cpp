// The export's run: the table is read in batches of records into one
// buffer, each record becomes a row in one reused structure, and the rows go
// to a buffered output or to SQLite; nothing is allocated per record once
// the buffers have grown to the largest memo text.
//
// Where the output goes: a CSV or JSON Lines file is written as a file
// without a name in the output's directory, forced to the disk when it is
// whole and only then given its name, so a failed or killed run leaves
// nothing at all.  The name is taken only when nothing holds it; with
// --force, when something does, the whole file gets a work name beside the
// output name for a moment and is renamed over it (a symbolic link itself,
// never what it points to).  An SQLite database, which SQLite opens by a name, and any
// output on a file system without nameless files, is written under a work
// name beside the output name (".OUT.PID-N.part") and renamed at the end;
// what a killed run left under such a name the next export to the same
// name removes, once the process its name carries is gone.
#include "pelmo/read/export.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "db/layout.h"
#include "db/memo.h"
#include "db/read_only.h"
#include "host/error_reason.h"
#include "host/file.h"
#include "host/fault.h"
#include "host/file_replace.h"
#include "host/file_sync.h"
#include "host/fresh_name.h"
#include "host/path_parts.h"
#include "host/signals.h"
#include "host/std_fds.h"
#include "host/unnamed_file.h"
#include "pelmo/cli/commands.h"
#include "pelmo/cli/done_line.h"
#include "pelmo/record/export_row.h"
#include "pelmo/read/export_long.h"
#include "pelmo/read/export_sqlite.h"
#include "pelmo/read/export_text.h"
#include "pelmo/record/read_table.h"
#include "pelmo/record/limits.h"
#include "pelmo/cli/out_buffer.h"
#include "pelmo/cli/progress.h"

namespace {

constexpr long BATCH = 1024;

struct Run {
  const ExportOptions* o;
  ReadDb db;  // the table and, unless --no-memo, the memo file
  bool with_memo = false;
  std::string temp;  // the output's work name, "" when none
  int fd = -1;       // the output file (SQLite's too, to force it to the disk)
  bool unnamed = false;  // fd is a file without a name
  OutBuffer out;
  SqliteOut sqlite;
  std::string names[EXPORT_COLUMNS];
  std::string keys[EXPORT_COLUMNS];
  CsvStyle style;
  int64_t rows = 0;  // records written
  int64_t warnings = 0;
  // Every memo block a record names, sorted: where a text without its end
  // mark must stop at the latest.
  std::vector<int64_t> named;
  // The row's memo text when it is longer than EXPORT_MEMO_HELD bytes (else
  // offset and end are 0).
  LongText long_text;
};

void message(const char* text, const std::string& arg = "") {
  std::fprintf(stderr, "pelmo export: %s%s\n", arg.c_str(), text);
}

// The message of an output that could not be written, except when the
// output is a pipe whose reader has gone (`pelmo export ... -o - | head`):
// that reader asked for no more, so the export ends quietly, with status 1.
void output_failed(const OutBuffer& out, const char* where) {
  if (out.stream && out.error == EPIPE) return;
  message(out.error ? (": cannot be written: " + host_error_reason(out.error)).c_str() : ": cannot be written", where);
}

// The directory a new output file is made in, as the message names it.
std::string directory_of(const std::string& path) {
  const size_t at = host_path_base_at(path);
  return at == 0 ? "the current directory" : path.substr(0, at);
}

// A record whose bytes an import of the output gives back only while that
// value is not edited (--update and --replace keep the stored bytes of a
// value that says what they say), and a new record made from it never.
void warn_inexact(Run* r, int64_t n, const std::string& what) {
  ++r->warnings;
  std::fprintf(stderr,
               "pelmo export: record %lld: %s; edited, or imported as a new record, it would not come back as it is\n",
               static_cast<long long>(n), what.c_str());
}

// A record with a value that an import refuses (a control character).
void warn_refused(Run* r, int64_t n, const std::string& what) {
  ++r->warnings;
  std::fprintf(stderr, "pelmo export: record %lld: %s, which an import refuses\n", static_cast<long long>(n),
               what.c_str());
}

void warn_cut(Run* r, int64_t n, const std::string& what) {
  ++r->warnings;
  std::fprintf(stderr, "pelmo export: record %lld: %s; its memo is exported up to there\n", static_cast<long long>(n),
               what.c_str());
}

void warn(Run* r, int64_t n, const std::string& what) {
  ++r->warnings;
  std::fprintf(stderr, "pelmo export: record %lld: %s; its memo is exported empty\n", static_cast<long long>(n),
               what.c_str());
}

// The memo text of a record into the row (empty, with a warning, when its
// pointer or text is damaged), and the record's stamp, which covers the text
// as exported.  False on a read error of the memo file.
bool take_memo(Run* r, ExportRow* row, const unsigned char* record) {
  row->memo_length = 0;
  r->long_text.offset = r->long_text.end = 0;
  record_stamp_format(record_stamp(record, nullptr, 0), row->stamp);
  int64_t block = 0;
  switch (static_cast<DbtPointer>(
      dbt_parse_pointer(record + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset, &block))) {
    case DBT_POINTER_BLANK: return true;
    case DBT_POINTER_NOT_NUMBER: warn(r, row->record, "SOURCELIST is not a block number"); return true;
    case DBT_POINTER_ZERO: warn(r, row->record, "SOURCELIST names block 0"); return true;
    case DBT_POINTER_BLOCK: break;
  }
  if (block >= r->db.memo.next_block) {
    warn(r, row->record, "block " + std::to_string(block) + " lies past the memo file's last text");
    return true;
  }
  // A text ends at its 1Ah, and at the latest where the next text some
  // record names begins, or at the end of the file: the time follows the
  // memo file's data.  A damaged text is cut after EXPORT_MEMO_CUT bytes.
  const int64_t offset = block * DBT_BLOCK;
  const auto next = std::upper_bound(r->named.begin(), r->named.end(), block);
  const int64_t next_at = next == r->named.end() ? r->db.memo.size : std::min(r->db.memo.size, *next * DBT_BLOCK);
  int64_t end = 0, data_end = 0;
  int got = dbt_read_find_mark_before(&r->db.memo, offset, next_at, &end, &data_end);
  if (got == DB_ERR_IO) return false;
  const std::string text_at = "the memo text at block " + std::to_string(block);
  if (got != DB_OK) {
    // A text runs at most to the end of the file's data.
    if (next_at >= r->db.memo.size || offset >= next_at || data_end < next_at) {
      warn(r, row->record, text_at + " has no end mark before the end of the file");
      return true;
    }
    end = std::min(next_at, offset + EXPORT_MEMO_CUT);
    warn_cut(r, row->record,
             text_at + (end == next_at
                            ? " has no end mark before the memo text at block " + std::to_string(*next)
                            : " has no end mark in its first " + std::to_string(EXPORT_MEMO_CUT) +
                                  " bytes (the memo text at block " + std::to_string(*next) + " begins after them)"));
  } else if (end - offset > EXPORT_MEMO_CUT && dbt_read_has_hole(&r->db.memo, offset, end)) {
    // Why a cut: the bytes of a hole are none the file holds (a sparse file
    // of a terabyte may claim them), and a text without data is damage.
    end = offset + EXPORT_MEMO_CUT;
    warn_cut(r, row->record,
             text_at +
                 " runs through a hole of the memo file (a stretch without data) before its end mark, "
                 "and is cut after " +
                 std::to_string(EXPORT_MEMO_CUT) + " bytes");
  }
  if (end - offset > EXPORT_MEMO_HELD) {
    // Written piece by piece with the row, after a first read of the
    // pieces for the stamp, which covers the whole text.
    r->long_text.offset = offset;
    r->long_text.end = end;
    uint32_t stamp = 0;
    if (memo_span_stamp(&r->db.memo, r->long_text, record, &stamp) != DB_OK) return false;
    record_stamp_format(stamp, row->stamp);
    return true;
  }
  const char* text = nullptr;
  long length = 0;
  if (dbt_read_span(&r->db.memo, offset, end, &text, &length) != DB_OK) return false;
  export_set_memo(row, text, static_cast<size_t>(length));
  record_stamp_format(record_stamp(record, text, static_cast<size_t>(length)), row->stamp);
  const std::string inexact = export_inexact_memo(*row, text, static_cast<size_t>(length));
  if (!inexact.empty()) warn_inexact(r, row->record, inexact);
  const std::string refused = export_refused_memo(text, static_cast<size_t>(length));
  if (!refused.empty()) warn_refused(r, row->record, refused);
  return true;
}

// What the pieces of a long text showed, said as for a text held whole.
void warn_long_text(Run* r, int64_t n) {
  const std::string inexact = memo_pieces_inexact(r->long_text.seen);
  if (!inexact.empty()) warn_inexact(r, n, inexact);
  const std::string refused = memo_pieces_refused(r->long_text.seen);
  if (!refused.empty()) warn_refused(r, n, refused);
}

// The row with its long text, written piece by piece into the output.
// False on a read error of the memo file.
bool write_long_text(Run* r, const ExportRow& row) {
  int got = DB_OK;
  if (r->o->format == EXPORT_CSV) {
    csv_row_head(row, r->style, &r->out.bytes);
    got = long_text_csv(&r->db.memo, &r->long_text, r->style.spreadsheet_safe, &r->out);
  } else {
    jsonl_row_head(row, r->keys, true, &r->out.bytes);
    got = long_text_jsonl(&r->db.memo, &r->long_text, &r->out);
  }
  if (got != DB_OK) return false;
  warn_long_text(r, row.record);
  return true;
}

// SQLite: the row's long text held converted, up to the bytes of one text
// that the SQLite export holds.  False on a read error of the memo file.
bool hold_long_text(Run* r, ExportRow* row) {
  bool cut = false;
  if (long_text_held(&r->db.memo, &r->long_text, PELMO_VALUE_LIMIT, row, &cut) != DB_OK) return false;
  if (cut) {
    warn_cut(r, row->record,
             "the memo text at block " + std::to_string(r->long_text.offset / DBT_BLOCK) + " is longer than the " +
                 std::to_string(PELMO_VALUE_LIMIT) +
                 " bytes of UTF-8 that the SQLite export holds of one text (CSV and JSON Lines give it "
                 "whole)");
  } else {
    warn_long_text(r, row->record);
  }
  return true;
}

// The sorted blocks that the file records name, for take_memo.  False on a
// read error.
bool collect_named(Run* r) {
  const int64_t whole = r->db.table.whole;
  std::vector<unsigned char> batch(static_cast<size_t>(BATCH) * LAYOUT_RECORD_LENGTH);
  for (int64_t first = LAYOUT_FIRST_FILE_RECORD; first <= whole; first += BATCH) {
    const long want = static_cast<long>(std::min<int64_t>(BATCH, whole - first + 1));
    if (db_read_records(&r->db.table, first, want, batch.data()) != want) return false;
    for (long k = 0; k < want; ++k) {
      int64_t block = 0;
      const unsigned char* field =
          batch.data() + k * LAYOUT_RECORD_LENGTH + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset;
      if (dbt_parse_pointer(field, &block) == DBT_POINTER_BLOCK) r->named.push_back(block);
    }
  }
  std::sort(r->named.begin(), r->named.end());
  r->named.erase(std::unique(r->named.begin(), r->named.end()), r->named.end());
  return true;
}

// Open the table (and the memo file).  0, or the exit status after a message.
int open_source(Run* r) {
  const char* path = r->o->table;
  // Why: a name whose memo name is itself (T.DBT) would be read as both files.
  if (name_memo_of(path) == path) {
    message(": the name is its own memo name (a table ending in T), refused as the jobs refuse it", path);
    return PELMO_UNUSABLE;
  }
  return read_db_open("export", path, r->o->wait_seconds, r->with_memo, &r->db, " (--no-memo exports without it)");
}

// Make the output: standard output, or the temporary file beside the name.
int open_output(Run* r) {
  const ExportOptions& o = *r->o;
  if (o.out == "-") {
    out_begin(&r->out, 1, true);
    return 0;
  }
  // Never the table or memo file itself, whatever --force says.
  // The memo file by its name too: --no-memo leaves it unopened.
  HostFileId out_id{}, id{}, memo_id{};
  const std::string memo = name_memo_of(o.table);
  if (host_name_id(o.out.c_str(), &out_id) &&
      ((host_fd_id(r->db.table.fd, &id) && host_same_file(out_id, id)) ||
       (r->with_memo && host_fd_id(r->db.memo.fd, &id) && host_same_file(out_id, id)) ||
       (host_name_id(memo.c_str(), &memo_id) && host_same_file(out_id, memo_id)))) {
    message(" is the database itself", o.out);
    return PELMO_FAILED;
  }
  // What a killed export to this name left, whether this one goes on or not.
  host_file_remove_left_beside(o.out.c_str());
  if (!o.force && host_path_exists(o.out.c_str())) {
    message(" exists (--force replaces it)", o.out);
    return PELMO_FAILED;
  }
  if (o.force && !host_file_replaceable(o.out.c_str())) {
    message(" is no regular file, and --force replaces only a file (-o - writes to standard output)", o.out);
    return PELMO_FAILED;
  }
  if (o.out.back() == '/') {
    message(" ends in a slash: give the name of a file", o.out);
    return PELMO_FAILED;
  }
  if (o.format != EXPORT_SQLITE) {
    r->fd = host_file_unnamed_for(o.out.c_str(), 0666);
    r->unnamed = r->fd >= 0;
  }
  if (r->fd < 0 && (o.format == EXPORT_SQLITE || errno == EOPNOTSUPP))
    r->fd = host_file_create_beside(o.out.c_str(), &r->temp);
  if (r->fd < 0) {
    const int error = errno;
    r->temp.clear();
    message(
        (": cannot create a file in " + directory_of(o.out) + ": " + host_error_reason(error, HOST_REASON_DIRECTORY))
            .c_str(),
        o.out);
    return PELMO_FAILED;
  }
  fault_step(EXPORT_STEP_MADE);
  if (o.format == EXPORT_SQLITE) {
    if (!sqlite_begin(&r->sqlite, r->temp.c_str(), r->names, r->with_memo)) {
      message((": " + r->sqlite.error).c_str(), o.out);
      return PELMO_FAILED;
    }
    return 0;
  }
  out_begin(&r->out, r->fd, false);
  return 0;
}

// Write the rows.  0, or the exit status after a message.
int write_rows(Run* r) {
  const ExportOptions& o = *r->o;
  const int64_t whole = r->db.table.whole;
  std::vector<unsigned char> batch(static_cast<size_t>(BATCH) * LAYOUT_RECORD_LENGTH);
  static ExportRow row;
  Progress progress;
  progress_begin(&progress, whole);
  int status = 0;
  for (int64_t first = LAYOUT_FIRST_FILE_RECORD; first <= whole && status == 0; first += BATCH) {
    const long want = static_cast<long>(std::min<int64_t>(BATCH, whole - first + 1));
    if (db_read_records(&r->db.table, first, want, batch.data()) != want) {
      message(": a read failed", o.table);
      status = PELMO_UNUSABLE;
      break;
    }
    for (long k = 0; k < want; ++k) {
      const unsigned char* record = batch.data() + k * LAYOUT_RECORD_LENGTH;
      if (record[0] == '*' && !o.deleted) continue;
      export_cut_fields(&row, first + k, record);
      if (o.spreadsheet_safe && row.plain && csv_row_has_formula_start(row)) row.plain = false;
      // A CSV row without quotes converts its values in one go.
      if (o.format == EXPORT_CSV && row.plain) {
        export_join_fields(&row);
      } else {
        export_convert_fields(&row);
      }
      const std::string inexact = export_inexact_fields(row, record);
      if (!inexact.empty()) warn_inexact(r, first + k, inexact);
      const std::string refused = export_refused_fields(row);
      if (!refused.empty()) warn_refused(r, first + k, refused);
      if (!r->with_memo) record_stamp_format(record_stamp(record, nullptr, 0), row.stamp);
      if (r->with_memo && !take_memo(r, &row, record)) {
        message(": a read of the memo file failed", o.table);
        status = PELMO_UNUSABLE;
        break;
      }
      const bool long_text = r->long_text.end > r->long_text.offset;
      if (long_text && o.format == EXPORT_SQLITE && !hold_long_text(r, &row)) {
        message(": a read of the memo file failed", o.table);
        status = PELMO_UNUSABLE;
        break;
      }
      if (o.format == EXPORT_SQLITE) {
        if (!sqlite_row(&r->sqlite, row)) {
          message((": " + r->sqlite.error).c_str(), o.out);
          status = PELMO_FAILED;
          break;
        }
        ++r->rows;
      } else {
        if (long_text) {
          if (!write_long_text(r, row)) {
            message(": a read of the memo file failed", o.table);
            status = PELMO_UNUSABLE;
            break;
          }
        } else if (o.format == EXPORT_CSV) {
          csv_row(row, r->style, &r->out.bytes);
        } else {
          jsonl_row(row, r->keys, r->with_memo, &r->out.bytes);
        }
        out_maybe_flush(&r->out);
        ++r->rows;
        if (r->out.failed) {
          output_failed(r->out, o.out == "-" ? "standard output" : o.out.c_str());
          status = PELMO_FAILED;
          break;
        }
      }
    }
    fault_step(EXPORT_STEP_WRITING);
    progress_update(&progress, first + want - 1);
    if (host_termination_pending()) {
      status = PELMO_FAILED;  // the temporary file goes, then the signal acts
      break;
    }
  }
  progress_end(&progress);
  return status;
}

// The nameless output, whole and on the disk, given a name: the output's
// own when it is free (the export is then named), or with --force, when
// the name is taken, a work name beside it that finish_output renames over
// the output.  False with errno set, the file still without a name.
bool take_unnamed_name(Run* r) {
  const ExportOptions& o = *r->o;
  if (host_file_name_unnamed(r->fd, o.out.c_str()) == 0) {
    host_sync_dir_of(o.out.c_str());
    fault_step(EXPORT_STEP_NAMED);
    return true;
  }
  if (!o.force || errno != EEXIST) return false;
  const size_t at = host_path_base_at(o.out);
  // A fresh name is free but for a race with another program's file; a few
  // tries, as host_file_create_fresh makes.
  for (int tries = 0; tries < 8; ++tries) {
    std::string temp = host_fresh_name(o.out.substr(0, at) + "." + o.out.substr(at) + ".", ".part");
    if (host_file_name_unnamed(r->fd, temp.c_str()) == 0) {
      r->temp = temp;
      r->unnamed = false;
      fault_step(EXPORT_STEP_WORK_NAMED);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Finish the output and give it its name.  0, or the status after a message.
int finish_output(Run* r) {
  const ExportOptions& o = *r->o;
  const char* where = o.out == "-" ? "standard output" : o.out.c_str();
  if (o.format == EXPORT_SQLITE) {
    if (!sqlite_finish(&r->sqlite)) {
      message((": " + r->sqlite.error).c_str(), where);
      return PELMO_FAILED;
    }
  } else if (!out_flush(&r->out)) {
    output_failed(r->out, where);
    return PELMO_FAILED;
  }
  if (r->fd < 0) return 0;  // standard output
  // Why forced first: a name given to bytes still on their way could hold
  // a short or empty file after a crash.
  if (host_file_sync(r->fd) != 0) {
    const int error = errno;
    message((": cannot be written: " + host_error_reason(error)).c_str(), where);
    return PELMO_FAILED;
  }
  fault_step(EXPORT_STEP_FORCED);
  if (r->unnamed && !take_unnamed_name(r)) {
    message(errno == EEXIST ? " appeared meanwhile and is left as it is"
                            : (": cannot take the export's name: " + host_error_reason(errno)).c_str(),
            where);
    return PELMO_FAILED;
  }
  const bool closed = host_file_close(r->fd) == 0;
  r->fd = -1;
  // Why a named output stands: its bytes are on the disk already.
  if (r->temp.empty()) return 0;
  if (!closed) {
    output_failed(r->out, where);
    return PELMO_FAILED;
  }
  if (host_file_put_in_place(r->temp.c_str(), o.out.c_str(), o.force) != 0) {
    message(errno == EEXIST ? " appeared meanwhile and is left as it is"
                            : (": cannot take the export's name: " + host_error_reason(errno)).c_str(),
            where);
    return PELMO_FAILED;
  }
  r->temp.clear();
  host_sync_dir_of(o.out.c_str());
  fault_step(EXPORT_STEP_NAMED);
  return 0;
}

// Whatever a failed run leaves of its output is closed and its temporary
// file removed (the database is closed with the run).
void clean_up(Run* r) {
  if (r->sqlite.db) sqlite_abandon(&r->sqlite);
  if (r->fd >= 0) host_file_close(r->fd);
  if (!r->temp.empty()) host_file_remove(r->temp.c_str());
}

}  // namespace

std::string export_default_out(const char* table, int format) {
  std::string out = table;
  const size_t at = host_path_base_at(out);
  const size_t dot = out.find_last_of('.');
  if (dot != std::string::npos && (at == 0 || dot > at)) out.resize(dot);
  return out + (format == EXPORT_CSV ? ".csv" : format == EXPORT_JSONL ? ".jsonl" : ".sqlite");
}

int export_run(const ExportOptions& o) {
  Run r;
  r.o = &o;
  r.with_memo = !o.no_memo;
  r.style.with_memo = r.with_memo;
  r.style.spreadsheet_safe = o.spreadsheet_safe;
  r.style.bool_words = o.bool_words;
  int status = open_source(&r);
  if (status == 0 && r.with_memo && !collect_named(&r)) {
    message(": a read failed", o.table);
    status = PELMO_UNUSABLE;
  }
  // SIGTERM, SIGHUP and SIGQUIT wait for the end of the batch being written,
  // so that a stopped export removes its temporary file before it ends; they
  // are held only from the output's making on, so an export that is only
  // reading ends at once; they act when the run returns.
  TerminationHold hold;
  if (status == 0) {
    unsigned char caption[LAYOUT_RECORD_LENGTH];
    const bool has_caption = r.db.table.whole >= 1 && db_read_records(&r.db.table, 1, 1, caption) == 1;
    export_column_names(has_caption ? caption + 1 : nullptr, r.names);
    jsonl_keys(r.names, r.keys);
    status = open_output(&r);
  }
  if (status == 0) {
    if (o.format == EXPORT_CSV) {
      if (o.bom) r.out.bytes.append("\xEF\xBB\xBF");
      csv_header(r.names, r.style, &r.out.bytes);
    }
    status = write_rows(&r);
  }
  if (status == 0) status = finish_output(&r);
  if (status == 0) {
    if (const int64_t past = db_records_past_count(&r.db.table); past > 0) {
      ++r.warnings;
      std::fprintf(stderr,
                   "pelmo export: %s: warning: %lld whole records follow the %lld its header counts; they were not "
                   "exported (run pelmo check)\n",
                   o.table, static_cast<long long>(past), static_cast<long long>(r.db.table.count));
    }
  }
  if (status == 0 && r.db.table.whole < r.db.table.count) {
    std::fprintf(stderr,
                 "pelmo export: %s is cut short: its header counts %lld records, the file holds %lld whole records, "
                 "and those were exported\n",
                 o.table, static_cast<long long>(r.db.table.count), static_cast<long long>(r.db.table.whole));
    status = PELMO_FAILED;
  }
  if (status == 0 && o.strict && r.warnings > 0) {
    std::fprintf(stderr, "pelmo export: %s %s with --strict: status 1 (the export is written whole)\n",
                 done_count(r.warnings).c_str(), r.warnings == 1 ? "warning" : "warnings");
    status = PELMO_FAILED;
  }
  if (status == 0 && host_is_terminal(2) == 1) {
    const bool to_file = o.out != "-";
    const std::string line = done_line(r.rows, to_file ? o.out : "standard output",
                                       to_file ? host_file_size(o.out.c_str()) : -1, r.warnings) +
                             "\n";
    host_stream_write(2, line.data(), static_cast<long>(line.size()));
  }
  clean_up(&r);
  return status;
}

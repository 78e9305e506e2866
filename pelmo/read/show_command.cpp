// pelmo show: file records with their fields and memo texts, as blocks of
// text or as the objects of the JSON Lines export.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/layout.h"
#include "db/memo.h"
#include "host/charset.h"
#include "pelmo/cli/commands.h"
#include "pelmo/cli/options.h"
#include "pelmo/record/export_row.h"
#include "pelmo/read/export_long.h"
#include "pelmo/read/export_text.h"
#include "pelmo/read/show_memo.h"
#include "pelmo/cli/json.h"
#include "pelmo/cli/out_buffer.h"
#include "pelmo/cli/visible.h"
#include "pelmo/record/read_table.h"
#include "db/read_only.h"

namespace {

enum { SHOW_JSON, SHOW_DELETED, SHOW_WAIT };

const PelmoOption SHOW_OPTIONS[] = {
    {SHOW_JSON, "json", 0, PELMO_NO_VALUE, nullptr,
     "one JSON object a line, with the keys of pelmo export --format\n"
     "jsonl and the record's number under \"record\""},
    {SHOW_DELETED, "deleted", 0, PELMO_NO_VALUE, nullptr,
     "without RECORD: show records marked as deleted too (a record\n"
     "named by its number is shown whatever its mark)"},
    pelmo_wait_option(SHOW_WAIT, "wait that long for a table in use"),
};

}  // namespace

const PelmoUsage PELMO_SHOW_USAGE = {
    "usage: pelmo show DB.DBF [RECORD...] [--json] [--deleted] [--wait SECONDS]\n"
    "\n"
    "Prints file records of a Pelmora table with their fields and memo texts in\n"
    "UTF-8: the records named by their numbers (3 is the first file record, as in\n"
    "pelmo export's record column and pelmo check), else every file record.\n"
    "Each record is a block: its number, one line per field (the free fields\n"
    "named by the captions of record 1) and the memo text, indented.\n"
    "\n",
    SHOW_OPTIONS, 13,
    "\n"
    "Both files are opened for reading only; nothing is written to them.\n"
    "\n"
    "Exit status: 0 shown; 1 a RECORD is no file record of the table (nothing is\n"
    "shown); 2 a bad command line or a database that cannot be read; 3 the table\n"
    "in use by another process.\n"};

namespace {

constexpr long BATCH = 1024;

struct Show {
  const char* table_path = nullptr;
  bool json = false;
  bool deleted = false;
  double wait_seconds = 0;
  ReadDb db;
  std::string names[EXPORT_COLUMNS];
  std::string keys[EXPORT_COLUMNS];
  std::string labels[EXPORT_COLUMNS];  // the names as a person sees them (visible_append)
  int label_width = 0;
  OutBuffer out;
  ExportRow row;
  // The record's memo text in the memo file (offset and end equal when it
  // has none): read piece by piece as it goes out, never held whole.
  MemoSpan text;
};

void message(const std::string& text) { std::fprintf(stderr, "pelmo show: %s\n", text.c_str()); }

// The start of a message about a record.
std::string where(int64_t record) { return "record " + std::to_string(record) + ": "; }

// Columns a UTF-8 text takes on a terminal: two for the wide characters of
// the Japanese repertoire (CJK, kana, full-width forms), one for others.
int columns_of(const std::string& s) {
  int n = 0;
  for (size_t i = 0; i < s.size();) {
    const int len = utf8_sequence_length(static_cast<unsigned char>(s[i]));
    uint32_t cp = 0;
    if (len == 3 && utf8_decode(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i, &cp) == 3) {
      const bool wide = (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                        (cp >= 0xFF01 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6);
      n += wide ? 2 : 1;
    } else {
      ++n;
    }
    i += len > 0 ? static_cast<size_t>(len) : 1;
  }
  return n;
}

// Where the memo text of a record lies (empty, with a warning, when its
// pointer or text is damaged), and, for JSON, the record's stamp over both.
// False on a read error of the memo file.
bool take_memo(Show* s, const unsigned char* stored) {
  ExportRow* row = &s->row;
  row->memo_length = 0;
  s->text.offset = s->text.end = 0;
  record_stamp_format(record_stamp(stored, nullptr, 0), row->stamp);
  int64_t block = 0;
  const int pointer = dbt_parse_pointer(stored + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset, &block);
  if (pointer == DBT_POINTER_BLANK) return true;
  if (pointer != DBT_POINTER_BLOCK) {
    message(where(row->record) +
            (pointer == DBT_POINTER_ZERO ? "SOURCELIST names block 0" : "SOURCELIST is not a block number") +
            "; its memo is shown empty");
    return true;
  }
  if (block >= s->db.memo.next_block) {
    message(where(row->record) + "block " + std::to_string(block) +
            " lies past the memo file's last text; its memo is shown empty");
    return true;
  }
  // The text ends at its first 1Ah; one of 2 GiB or more counts as one
  // without an end, as a text held whole would.
  const int64_t offset = block * DBT_BLOCK;
  int64_t mark = 0;
  const int got = dbt_read_find_mark(&s->db.memo, offset, &mark);
  if (got == DB_ERR_IO) return false;
  if (got != DB_OK || mark - offset > INT32_MAX) {
    message(where(row->record) + "the memo text at block " + std::to_string(block) +
            " has no end mark before the end of the file; its memo is shown empty");
    return true;
  }
  s->text.offset = offset;
  s->text.end = mark;
  if (s->json) {
    uint32_t stamp = 0;
    if (memo_span_stamp(&s->db.memo, s->text, stored, &stamp) != DB_OK) return false;
    record_stamp_format(stamp, row->stamp);
  }
  return true;
}

// The record's block.  False on a read error of the memo file.
bool text_block(Show* s) {
  const ExportRow& row = s->row;
  std::string& out = s->out.bytes;
  out += "record " + std::to_string(row.record) + (row.deleted ? " (marked deleted)\n" : "\n");
  for (int i = 0; i < EXPORT_TEXT_FIELDS; ++i) {
    const std::string& name = s->labels[1 + i];
    out += "  " + name + std::string(static_cast<size_t>(s->label_width - columns_of(name) + 2), ' ');
    visible_append(row_value(row, i), row_length(row, i), false, &out);
    out.push_back('\n');
  }
  out += "  memo:";
  if (s->text.end == s->text.offset) out += " (empty)";
  out.push_back('\n');
  if (show_memo_lines(&s->db.memo, &s->text, &s->out) != DB_OK) return false;
  s->out.bytes.push_back('\n');
  return true;
}

// The export's object, which begins with the record's number; a text goes
// out piece by piece, as the export gives a long one.  False on a read
// error of the memo file.
bool json_line(Show* s) {
  if (s->text.end == s->text.offset) {
    jsonl_row(s->row, s->keys, true, &s->out.bytes);
    return true;
  }
  jsonl_row_head(s->row, s->keys, true, &s->out.bytes);
  return long_text_jsonl(&s->db.memo, &s->text, &s->out) == DB_OK;
}

// Show one record.  False after a message when the memo file failed.
bool show_record(Show* s, int64_t n, const unsigned char* stored) {
  export_fill_fields(&s->row, n, stored);
  if (!take_memo(s, stored) || !(s->json ? json_line(s) : text_block(s))) {
    message(name_memo_of(s->table_path) + ": a read failed");
    return false;
  }
  out_maybe_flush(&s->out);
  return !s->out.failed;
}

int open_source(Show* s) {
  const char* path = s->table_path;
  if (int status = read_db_open("show", path, s->wait_seconds, true, &s->db)) return status;
  unsigned char caption[LAYOUT_RECORD_LENGTH];
  const bool has_caption = s->db.table.whole >= 1 && db_read_records(&s->db.table, 1, 1, caption) == 1;
  export_column_names(has_caption ? caption + 1 : nullptr, s->names);
  jsonl_keys(s->names, s->keys);
  for (int i = 1; i <= EXPORT_TEXT_FIELDS; ++i) {
    visible_append(s->names[i].data(), s->names[i].size(), false, &s->labels[i]);
    s->label_width = std::max(s->label_width, columns_of(s->labels[i]));
  }
  return 0;
}

int show_named(Show* s, const std::vector<int64_t>& records) {
  for (int64_t n : records) {
    if (n < LAYOUT_FIRST_FILE_RECORD || n > s->db.table.whole) {
      const int64_t whole = s->db.table.whole;
      message("record " + std::to_string(n) + " is no file record: the table holds " + std::to_string(whole) +
              (whole == 1 ? " record, " : " records, ") +
              (whole >= LAYOUT_FIRST_FILE_RECORD ? "and its file records are 3 to " + std::to_string(whole)
                                                 : std::string("and none of them is a file record")));
      return PELMO_FAILED;
    }
  }
  unsigned char stored[LAYOUT_RECORD_LENGTH];
  for (int64_t n : records) {
    if (db_read_records(&s->db.table, n, 1, stored) != 1) {
      message(std::string(s->table_path) + ": a read failed");
      return PELMO_UNUSABLE;
    }
    if (!show_record(s, n, stored)) return PELMO_UNUSABLE;
  }
  return 0;
}

int show_all(Show* s) {
  const int64_t whole = s->db.table.whole;
  std::vector<unsigned char> batch(static_cast<size_t>(BATCH) * LAYOUT_RECORD_LENGTH);
  for (int64_t first = LAYOUT_FIRST_FILE_RECORD; first <= whole; first += BATCH) {
    const long want = static_cast<long>(std::min<int64_t>(BATCH, whole - first + 1));
    if (db_read_records(&s->db.table, first, want, batch.data()) != want) {
      message(std::string(s->table_path) + ": a read failed");
      return PELMO_UNUSABLE;
    }
    for (long k = 0; k < want; ++k) {
      const unsigned char* stored = batch.data() + k * LAYOUT_RECORD_LENGTH;
      if (stored[0] == '*' && !s->deleted) continue;
      if (!show_record(s, first + k, stored)) return PELMO_UNUSABLE;
    }
  }
  return 0;
}

// A record number: decimal digits only.
bool read_record_number(const char* a, int64_t* n) {
  if (!*a || std::strlen(a) > 12) return false;
  int64_t v = 0;
  for (const char* p = a; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
  }
  *n = v;
  return true;
}

}  // namespace

int pelmo_show(int argc, char** argv) {
  // Why on the heap: its row holds two record-sized texts.
  const std::unique_ptr<Show> run = std::make_unique<Show>();
  Show& s = *run;
  s.text.judge = false;  // show says nothing of what an import would make of a text
  std::vector<int64_t> records;
  PelmoArgs args("show", PELMO_SHOW_USAGE, argc, argv);
  for (int got; (got = args.next()) != PELMO_ARG_END;) {
    int64_t n = 0;
    switch (got) {
      case PELMO_ARG_STOP: return args.status;
      case SHOW_JSON: s.json = true; break;
      case SHOW_DELETED: s.deleted = true; break;
      case SHOW_WAIT: s.wait_seconds = args.seconds; break;
      case PELMO_ARG_OPERAND:
        if (!s.table_path) {
          s.table_path = args.value;
        } else if (read_record_number(args.value, &n)) {
          records.push_back(n);
        } else {
          return pelmo_usage_error("show", "not a record number", args.value);
        }
        break;
    }
  }
  if (!s.table_path) return pelmo_usage_error("show", "no database named", nullptr);
  out_begin(&s.out, 1, true);
  int status = open_source(&s);
  if (status == 0) status = records.empty() ? show_all(&s) : show_named(&s, records);
  if (status == 0 && records.empty() && s.db.table.whole < s.db.table.count) {
    message(std::string(s.table_path) + " is cut short: its header counts " + std::to_string(s.db.table.count) +
            " records, the file holds " + std::to_string(s.db.table.whole) + " whole records, and those were shown");
  }
  out_flush(&s.out);
  if (s.out.failed && s.out.error != EPIPE) {
    message("standard output cannot be written");
    status = PELMO_UNUSABLE;
  } else if (s.out.failed) {
    status = PELMO_FAILED;  // the reader went away (| head), as the export
  }
  return status;
}

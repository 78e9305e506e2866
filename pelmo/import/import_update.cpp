#include "pelmo/import/import_update.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/layout.h"
#include "db/memo.h"
#include "db/read_only.h"
#include "host/charset.h"
#include "host/file.h"
#include "pelmo/cli/commands.h"
#include "pelmo/cli/done_line.h"
#include "pelmo/cli/json.h"
#include "pelmo/edit/record_edit.h"
#include "pelmo/import/import_input.h"
#include "pelmo/import/import_stdin.h"
#include "pelmo/import/import_keep.h"
#include "pelmo/import/import_notes.h"
#include "pelmo/import/import_row.h"
#include "pelmo/record/export_row.h"
#include "pelmo/record/memo_pieces.h"
#include "pelmo/record/memo_text.h"
#include "pelmo/record/record_stamp.h"

namespace {

constexpr int SOURCELIST_AT = 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset;
// The characters of a memo text a dry run shows of each side.
constexpr size_t SHOWN_MEMO = 60;
// Why bytes: the sources are compiled to Shift-JIS, and pelmo speaks UTF-8.
constexpr char ARROW[] = " \xE2\x86\x92 ";   // ARROW
constexpr char ELLIPSIS[] = "\xE2\x80\xA6";  // "…"
// The bytes of a stored memo text held at once; a longer one is read again
// piece by piece where it is compared.
constexpr size_t HELD_TEXT = size_t{1} << 20;

// A record's memo text as the update reads it, once: up to its 1Ah; empty
// for a blank or damaged pointer.
struct StoredText {
  std::string text;        // the whole text, or its first HELD_TEXT bytes when longer
  bool longer = false;     // the text goes on past text
  int64_t offset = 0;      // where it begins in the memo file
  int64_t length = 0;      // its bytes, without the 1Ah
  uint32_t stamp = 0;      // record_stamp of the record and the whole text
  uint32_t old_stamp = 0;  // the stamp an older export gave (the first RECORD_STAMP_OLD_TEXT bytes)
};

// One record the update writes: a changed one (n from 3), or a new one
// (n 0, --add-new).
struct Change {
  int32_t n;
  EditRecord was, now;
  bool text;  // now takes a new memo text: texts[text_at, + text_length)
  size_t text_at, text_length;
};

struct Update {
  const ImportOptions* o;
  const char* shown_input;
  EditDb db;
  ImportInput in;
  ImportColumns columns;
  ImportProblems problems;
  ImportProblems notes;                        // values stored as given, worth a look (import_notes.h)
  ImportChanged changed;                       // values with characters stored as others
  int64_t moved = 0;                           // rows whose record changed since the export
  std::unordered_map<int32_t, int64_t> named;  // record -> the row that names it
  std::vector<Change> changes;
  std::string texts;             // the new memo texts, Shift-JIS, one after the other
  int64_t values = 0;            // values changed
  int64_t new_texts = 0;         // of them memo texts
  int64_t unchanged = 0;         // rows whose records stay as they are
  int64_t added = 0;             // new records
  std::string diff;              // the dry run's lines
  ExportRow stored;              // the stored record as the export gives it
  StoredText stored_text;        // the memo text of the row's record
  std::vector<char> piece;       // a piece of a memo text read
  std::vector<char> piece_utf8;  // and converted
};

void say(const Update* u, const std::string& what) {
  std::fprintf(stderr, "pelmo import: %s: %s\n", u->o->table, what.c_str());
}

std::string row_where(int64_t n) { return "row " + std::to_string(n); }

// Read the memo text that record names (StoredText), in pieces, so that a
// text of any length takes the memory of HELD_TEXT bytes and one piece.
// False when the memo file cannot be read.
bool read_stored(Update* u, const EditRecord record, StoredText* st) {
  st->text.clear();
  st->longer = false;
  st->offset = st->length = 0;
  st->stamp = st->old_stamp = record_stamp_begin(record);
  int64_t block = 0;
  if (!dbt_is_open(&u->db.memo) || dbt_parse_pointer(record + SOURCELIST_AT, &block) != DBT_POINTER_BLOCK ||
      block >= u->db.memo.next_block)
    return true;
  st->offset = block * DBT_BLOCK;
  u->piece.resize(MEMO_PIECE);
  // Why a small first read: most texts are short, and an update reads
  // the text of every row.
  size_t want = 16 * DBT_BLOCK;
  for (int64_t at = st->offset;; at += static_cast<int64_t>(want), want = MEMO_PIECE) {
    const long got = host_file_pread(dbt_fd(&u->db.memo), u->piece.data(), static_cast<long>(want), at);
    if (got < 0) return false;
    const char* chunk = u->piece.data();
    const void* mark = std::memchr(chunk, EOF_MARK, static_cast<size_t>(got));
    const size_t n = mark ? static_cast<size_t>(static_cast<const char*>(mark) - chunk) : static_cast<size_t>(got);
    // The stamp of an older export ends after its first bytes.
    const size_t before = static_cast<size_t>(st->length);
    if (before < RECORD_STAMP_OLD_TEXT) {
      const size_t first = std::min(n, RECORD_STAMP_OLD_TEXT - before);
      st->old_stamp = record_stamp_add(st->old_stamp, chunk, first);
    }
    st->stamp = record_stamp_add(st->stamp, chunk, n);
    if (before < HELD_TEXT) st->text.append(chunk, std::min(n, HELD_TEXT - before));
    st->length += static_cast<int64_t>(n);
    if (mark || got < static_cast<long>(want)) break;
  }
  st->longer = st->length > static_cast<int64_t>(HELD_TEXT);
  return true;
}

// The whole of a stored text that read_stored held only the start of.
// False when the memo file cannot be read.
bool read_whole(Update* u, const StoredText& st, std::string* out) {
  out->resize(static_cast<size_t>(st.length));
  return host_file_pread(dbt_fd(&u->db.memo), out->data(), static_cast<long>(st.length), st.offset) == st.length;
}

// Whether the memo text a row gives (sjis converted, utf8 as given) is
// the stored one: the same bytes, or the same text as the export gave it
// (import_same_memo_text); a long text compared piece by piece from the
// memo file.  False when the memo file cannot be read.
bool same_as_stored(Update* u, const StoredText& st, const std::string& sjis, const std::string& utf8, bool* same) {
  if (!st.longer) {
    *same = sjis == st.text || import_same_memo_text(st.text, utf8);
    return true;
  }
  bool bytes_same = static_cast<int64_t>(sjis.size()) == st.length;
  ImportTextMatch m;
  import_text_match_begin(&m, utf8);
  MemoPieces pieces;
  u->piece.resize(MEMO_PIECE);
  u->piece_utf8.resize(memo_piece_room(MEMO_PIECE));
  const int64_t end = st.offset + st.length;
  for (int64_t at = st.offset; at < end && (bytes_same || m.same);) {
    const long want = static_cast<long>(std::min<int64_t>(end - at, static_cast<int64_t>(MEMO_PIECE)));
    if (host_file_pread(dbt_fd(&u->db.memo), u->piece.data(), want, at) != want) return false;
    const bool last = at + want == end;
    const size_t n = last ? static_cast<size_t>(want) : memo_piece_length(u->piece.data(), static_cast<size_t>(want));
    const size_t done = static_cast<size_t>(at - st.offset);
    bytes_same = bytes_same && std::memcmp(u->piece.data(), sjis.data() + done, n) == 0;
    if (m.same) {
      const size_t length = memo_piece_convert(&pieces, u->piece.data(), n, last, u->piece_utf8.data());
      import_text_match_piece(&m, u->piece_utf8.data(), length);
    }
    at += static_cast<int64_t>(n);
  }
  *same = bytes_same || import_text_match_end(&m);
  return true;
}

// A value for a dry run's line: quoted, with its escapes; a memo text cut
// after SHOWN_MEMO characters.
std::string shown_value(const std::string& utf8, bool memo) {
  std::string out;
  size_t end = utf8.size(), chars = 0;
  if (memo) {
    for (size_t i = 0; i < utf8.size(); ++i) {
      if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
      if (chars++ == SHOWN_MEMO) {
        end = i;
        break;
      }
    }
  }
  json_string_n(utf8.data(), end, &out);
  if (end < utf8.size()) out += ELLIPSIS;
  return out;
}

// The text a cell gives, for comparing with the stored value and for the
// dry run: a JSON or SQLite null and an empty CSV cell are "".
std::string cell_text(const Cell& cell) { return cell.kind == CELL_NULL ? std::string() : cell.text; }

// What one row of the input gives for its record.
struct RowCells {
  const Cell* record = nullptr;
  const Cell* stamp = nullptr;
  const Cell* field[LAYOUT_FIELD_COUNT] = {};  // FILENAME .. FIELD_E, the memo text
  const Cell* deleted = nullptr;
};

RowCells cells_of(const Update* u, const ImportRow& row) {
  RowCells c;
  for (int k = 0; k < row.count; ++k) {
    const Cell& cell = row.cells[static_cast<size_t>(k)];
    if (cell.column >= static_cast<int>(u->columns.field.size())) continue;
    const int field = u->columns.field[static_cast<size_t>(cell.column)];
    if (field == FIELD_NAME_RECORD) c.record = &cell;
    if (field == FIELD_NAME_STAMP) c.stamp = &cell;
    if (field == FIELD_NAME_DELETED) c.deleted = &cell;
    if (field >= 0 && field < LAYOUT_FIELD_COUNT) c.field[field] = &cell;
  }
  return c;
}

// Where a note of a status value goes: a warning, or with --strict a problem.
ImportProblems* notes_of(Update* u) { return u->o->strict ? &u->problems : &u->notes; }

// A row without a record number: a new record with --add-new.
void take_new_row(Update* u, const ImportRow& row, int64_t n, const ImportRecord& record) {
  if (!u->o->add_new) {
    import_problem(&u->problems, row_where(n) +
                                     ": names no record (its record column is empty or missing); an update "
                                     "changes the records an export named, --add-new appends such rows");
    return;
  }
  import_note_status_forms(u->columns, u->in.columns, row, n, u->db.table.record_count + u->added + 1, record, nullptr,
                           notes_of(u));
  import_count_changed_row(u->columns, row, record, nullptr, std::string(), &u->changed);
  Change c{};
  std::memcpy(c.was, record.record, LAYOUT_RECORD_LENGTH);
  std::memcpy(c.now, record.record, LAYOUT_RECORD_LENGTH);
  c.text = true;
  c.text_at = u->texts.size();
  c.text_length = record.memo.size();
  u->texts += record.memo;
  u->changes.push_back(c);
  ++u->added;
  const char* name = reinterpret_cast<const char*>(record.record + 1);
  u->diff += "new record (" + row_where(n) + "): FILENAME " +
             shown_value(sjis_to_utf8(name, static_cast<size_t>(layout_trimmed_width(name, LAYOUT_FIELD_AT[0].width))),
                         false) +
             "\n";
}

// Compare the row's values with the stored record (u->stored filled from
// was, st its memo text, memo_same whether the row's memo text is that
// one) and make now; the dry run's lines go to *diff, the notes of changed
// status values (row rn of the input) to *notes.  Returns the values that
// differ.  *new_text: the memo text differs, and record.memo is the new one.
int compare(Update* u, int64_t rn, int32_t n, const RowCells& c, const ImportRecord& record, const EditRecord was,
            const StoredText& st, bool memo_same, EditRecord now, bool* new_text, std::string* diff,
            std::vector<std::string>* notes) {
  std::memcpy(now, was, LAYOUT_RECORD_LENGTH);
  *new_text = false;
  int changed = 0;
  const std::string where = "record " + std::to_string(n) + ", ";
  if (c.deleted) {
    const bool was_deleted = was[0] == '*';
    if (record.deleted != was_deleted) {
      now[0] = record.record[0];
      ++changed;
      *diff +=
          where + "deleted: " + (was_deleted ? "true" : "false") + ARROW + (record.deleted ? "true" : "false") + "\n";
    }
  }
  for (int f = 0; f < LAYOUT_SOURCELIST_FIELD; ++f) {
    if (!c.field[f]) continue;
    const LayoutField& lf = LAYOUT_FIELD_AT[f];
    const unsigned char* given = record.record + 1 + lf.offset;
    if (std::memcmp(given, was + 1 + lf.offset, static_cast<size_t>(lf.width)) == 0) continue;
    // Another form of the same text (a character with two forms, a byte
    // the export showed as its character) keeps the stored bytes.
    const std::string old_text(row_value(u->stored, f), row_length(u->stored, f));
    const std::string new_text = cell_text(*c.field[f]);
    if (import_trailing_spaces_cut(new_text) == old_text) continue;
    if (f == EXPORT_SIZE_FIELD && c.field[f]->kind == CELL_INTEGER && u->stored.size_is_number &&
        u->stored.size == c.field[f]->integer)
      continue;
    std::memcpy(now + 1 + lf.offset, given, static_cast<size_t>(lf.width));
    ++changed;
    if (f >= 1 && f <= 3) {
      std::string note = import_status_form_note(rn, n, u->in.columns[static_cast<size_t>(c.field[f]->column)], f, now);
      if (!note.empty()) notes->push_back(std::move(note));
    }
    *diff += where + u->columns.names.column[1 + f] + ": " + shown_value(old_text, false) + ARROW +
             shown_value(new_text, false) + "\n";
  }
  // The same text in UTF-8 keeps the stored bytes (a lone CR, a byte
  // without a Unicode form).
  const Cell* memo = c.field[LAYOUT_SOURCELIST_FIELD];
  if (memo && !memo_same) {
    const std::string old_text = memo_to_utf8(st.text.data(), st.text.size());
    std::string given_text = cell_text(*memo);
    memo_crlf_as_lf(&given_text);
    *new_text = true;
    ++changed;
    *diff += where + "memo: " + shown_value(old_text + (st.longer ? ELLIPSIS : ""), true) + ARROW +
             shown_value(given_text, true) + "\n";
  }
  return changed;
}

// Check one row and take what it changes.  Problems go to u->problems.
void take_row(Update* u, const ImportRow& row) {
  const int64_t rn = u->in.rows;
  ImportRecord record;
  const bool converted = import_convert(u->columns, u->in.columns, rn, row, &record, &u->problems);
  if (!row.problem.empty()) return;
  const RowCells c = cells_of(u, row);
  const int64_t number = c.record ? import_record_number(*c.record) : 0;
  if (number == 0) {
    if (converted) take_new_row(u, row, rn, record);
    return;
  }
  if (number < 0) {
    import_problem(&u->problems,
                   row_where(rn) + ", record: expected a record number, found \"" + c.record->text + "\"");
    return;
  }
  const int32_t n = static_cast<int32_t>(number);
  const int32_t count = u->db.table.record_count;
  if (n < LAYOUT_FIRST_FILE_RECORD || n > count) {
    import_problem(&u->problems,
                   row_where(rn) + ", record: record " + std::to_string(n) + " is not a file record; " +
                       (count >= LAYOUT_FIRST_FILE_RECORD ? "the table's are 3 to " + std::to_string(count)
                                                          : std::string("the table has none")));
    return;
  }
  const auto [named, first] = u->named.emplace(n, rn);
  if (!first) {
    import_problem(&u->problems, row_where(rn) + ", record: record " + std::to_string(n) + " is named by row " +
                                     std::to_string(named->second) + " as well");
    return;
  }
  uint32_t stamp = 0;
  if (!c.stamp || c.stamp->kind != CELL_TEXT || !record_stamp_parse(c.stamp->text, &stamp)) {
    import_problem(&u->problems,
                   row_where(rn) + ", stamp: " +
                       (!c.stamp || cell_text(*c.stamp).empty()
                            ? std::string("missing; an update takes the rows of pelmo export with the stamp "
                                          "it gives each record")
                            : "\"" + c.stamp->text + "\" is no stamp of pelmo export"));
    return;
  }
  if (!converted) return;
  Change change{};
  change.n = n;
  if (!edit_read_quietly(&u->db, n, change.was)) {
    import_problem(&u->problems, row_where(rn) + ": record " + std::to_string(n) +
                                     " cannot be read (the table is cut short; pelmo check tells more)");
    return;
  }
  StoredText& st = u->stored_text;
  bool memo_same = true;
  const Cell* memo = c.field[LAYOUT_SOURCELIST_FIELD];
  if (!read_stored(u, change.was, &st) || (memo && !same_as_stored(u, st, record.memo, cell_text(*memo), &memo_same))) {
    import_problem(&u->problems, row_where(rn) + ": the memo text of record " + std::to_string(n) + " cannot be read");
    return;
  }
  export_fill_fields(&u->stored, n, change.was);
  // Why two stamps: an export without the memo texts stamps the record's
  // bytes alone.
  const bool same_record = stamp == st.stamp || stamp == record_stamp(change.was, nullptr, 0);
  std::string diff;
  std::vector<std::string> notes;
  bool new_text = false;
  const int changed = compare(u, rn, n, c, record, change.was, st, memo_same, change.now, &new_text, &diff, &notes);
  if (changed == 0) {
    // Nothing to write, whether or not the record is the exported one.
    ++u->unchanged;
    return;
  }
  if (!same_record && st.length > static_cast<int64_t>(RECORD_STAMP_OLD_TEXT) && stamp == st.old_stamp) {
    // Such a stamp does not tell a change past those bytes: the row may
    // undo another program's edit of the text.
    import_problem(&u->problems, row_where(rn) + ": record " + std::to_string(n) +
                                     ": the stamp is one an older pelmo export gave, which covered only the first " +
                                     done_count(static_cast<int64_t>(RECORD_STAMP_OLD_TEXT)) +
                                     " bytes of its memo text (" + done_count(st.length) +
                                     " bytes); export again and make the changes there");
    return;
  }
  if (!same_record) {
    ++u->moved;
    import_problem(&u->problems, row_where(rn) + ": record " + std::to_string(n) +
                                     " is no longer the record this row was exported from (its stamp differs)");
    return;
  }
  // A value that changed keeps what it leaves alone of the stored one (the
  // codes of its characters, a memo text's unchanged lines): each made
  // again as an edit of the record and its text.
  std::string whole;
  if (new_text && st.longer && !read_whole(u, st, &whole)) {
    import_problem(&u->problems, row_where(rn) + ": the memo text of record " + std::to_string(n) + " cannot be read");
    return;
  }
  for (int f = 0; f <= LAYOUT_SOURCELIST_FIELD; ++f) {
    const LayoutField& lf = LAYOUT_FIELD_AT[f];
    const bool changes = f == LAYOUT_SOURCELIST_FIELD ? new_text
                                                      : std::memcmp(change.now + 1 + lf.offset, change.was + 1 + lf.offset,
                                                                    static_cast<size_t>(lf.width)) != 0;
    if (changes && !import_convert_edit(u->columns, u->in.columns, rn, *c.field[f], f, change.was,
                                        st.longer ? whole : st.text, &record, &u->problems))
      return;
  }
  diff.clear();
  notes.clear();
  compare(u, rn, n, c, record, change.was, st, memo_same, change.now, &new_text, &diff, &notes);
  if (new_text) {
    change.text = true;
    change.text_at = u->texts.size();
    change.text_length = record.memo.size();
    u->texts += record.memo;
    ++u->new_texts;
  }
  for (const std::string& note : notes) import_problem(notes_of(u), note);
  for (int f = 0; f < LAYOUT_SOURCELIST_FIELD; ++f) {
    const LayoutField& lf = LAYOUT_FIELD_AT[f];
    if (std::memcmp(change.now + 1 + lf.offset, change.was + 1 + lf.offset, static_cast<size_t>(lf.width)) != 0)
      import_count_changed(record, f, &u->changed);
  }
  if (new_text) import_count_changed(record, LAYOUT_SOURCELIST_FIELD, &u->changed);
  u->values += changed;
  u->diff += diff;
  u->changes.push_back(change);
}

// Every row read and checked.  0, or the exit status after the problems.
int check_rows(Update* u) {
  ImportRow row;
  for (;;) {
    const int got = import_next(&u->in, &row);
    if (got < 0) {
      say(u, std::string(u->shown_input) + ": " + u->in.error);
      return PELMO_FAILED;
    }
    if (got == 0) break;
    if (!import_map_columns(&u->columns, u->in.columns, u->in.rows, &u->problems)) continue;
    take_row(u, row);
  }
  if (u->problems.count == 0) return 0;
  for (const std::string& p : u->problems.shown) std::fprintf(stderr, "%s\n", p.c_str());
  const int64_t more = u->problems.count - static_cast<int64_t>(u->problems.shown.size());
  if (more > 0) std::fprintf(stderr, "... and %s more problems\n", done_count(more).c_str());
  if (u->moved > 0)
    say(u, done_count(u->moved) + (u->moved == 1 ? " row names a record" : " rows name records") +
               " that changed or moved since the export (a pack, clear, replace or edit): export again and make the "
               "changes there");
  say(u, "nothing updated: " + done_count(u->problems.count) +
             (u->problems.count == 1 ? " problem in " : " problems in ") + u->shown_input);
  return PELMO_FAILED;
}

// The input has what an update needs: a record column, and the stamps.
int check_columns(Update* u) {
  import_map_columns(&u->columns, u->in.columns, 0, &u->problems);
  // JSON Lines meets its keys row by row; with --add-new every row may be new.
  if (u->o->format == IMPORT_JSONL || u->o->add_new) return 0;
  bool record = false, stamp = false;
  for (int f : u->columns.field) {
    record = record || f == FIELD_NAME_RECORD;
    stamp = stamp || f == FIELD_NAME_STAMP;
  }
  if (record && stamp) return 0;
  say(u, std::string(u->shown_input) + " has no " + (record ? "stamp" : "record") +
             " column: an update changes the records that pelmo export named in its columns record and stamp" +
             (record ? "" : " (--add-new appends rows without them as new records)"));
  return PELMO_FAILED;
}

// Write every change.  0, or the status after the message.
int write_changes(Update* u) {
  std::vector<std::string_view> texts;
  for (const Change& c : u->changes)
    if (c.text) texts.emplace_back(u->texts.data() + c.text_at, c.text_length);
  if (u->added > 0)
    if (int status = edit_check_appendable(&u->db)) return status;
  std::vector<int32_t> blocks(texts.size(), 0);
  if (!texts.empty())
    if (int status = edit_store_texts(&u->db, texts.data(), static_cast<int>(texts.size()), blocks.data()))
      return status;
  size_t k = 0;
  std::vector<unsigned char> added;
  for (Change& c : u->changes) {
    if (c.text) {
      char field[11];
      layout_format_block(field, blocks[k++]);
      std::memcpy(c.now + SOURCELIST_AT, field, 10);
    }
    if (c.n == 0) {
      added.insert(added.end(), c.now, c.now + LAYOUT_RECORD_LENGTH);
      continue;
    }
    if (int status = edit_write(&u->db, c.n, c.was, c.now)) return status;
  }
  if (!added.empty())
    return edit_append(&u->db, added.data(), static_cast<int32_t>(added.size() / LAYOUT_RECORD_LENGTH));
  return 0;
}

void summary(const Update* u) {
  const int64_t records = static_cast<int64_t>(u->changes.size()) - u->added;
  std::string line = std::string(u->o->table) + ": " + (u->o->dry_run ? "would change " : "changed ") +
                     done_count(u->values) + (u->values == 1 ? " value in " : " values in ") + done_count(records) +
                     (records == 1 ? " record (" : " records (") + done_count(u->new_texts) +
                     (u->new_texts == 1 ? " memo text)" : " memo texts)");
  if (u->o->add_new)
    line += std::string(u->o->dry_run ? " and would append " : " and appended ") + done_count(u->added) +
            (u->added == 1 ? " record" : " records");
  line += "; " + done_count(u->unchanged) +
          (u->unchanged == 1 ? " row names a record that stays as it is" : " rows name records that stay as they are");
  std::printf("%s\n", line.c_str());
}

}  // namespace

int import_update_run(const ImportOptions& o) {
  Update u;
  u.o = &o;
  u.shown_input = o.input == "-" ? "standard input" : o.input.c_str();
  int fd = -1;
  std::string why;
  if (o.input == "-" && (fd = import_spool_stdin(&why)) < 0) {
    say(&u, "standard input " + why);
    return PELMO_FAILED;
  }
  u.in.delimiter = o.delimiter;
  u.in.from_cp932 = o.cp932;
  if (!import_open(&u.in, o.format, o.input, fd)) {
    say(&u, std::string(u.shown_input) + ": " + u.in.error);
    import_close(&u.in);
    return PELMO_FAILED;
  }
  u.columns.format = o.format;
  u.columns.forms = o.nec_forms ? SJIS_FORMS_NEC : SJIS_FORMS_CP932;
  int status = o.dry_run ? edit_open_reading(&u.db, "import", o.table, true, o.wait_seconds)
                         : edit_open(&u.db, "import", o.table, true, o.wait_seconds);
  if (status != 0) {
    import_close(&u.in);
    return status;
  }
  unsigned char caption[LAYOUT_RECORD_LENGTH];
  const bool has_caption = u.db.table.record_count >= 1 && edit_read_quietly(&u.db, LAYOUT_CAPTION_RECORD, caption);
  u.columns.names = field_names_of(has_caption ? caption + 1 : nullptr);
  status = check_columns(&u);
  if (status == 0) status = check_rows(&u);
  import_close(&u.in);
  if (status == 0 && o.dry_run) std::fputs(u.diff.c_str(), stdout);
  if (status == 0 && !o.dry_run) status = write_changes(&u);
  status = edit_close(&u.db, status);
  if (status == 0) {
    // What was stored as given, said once it is stored.
    import_say_status_notes(o.table, u.notes, o.dry_run);
    import_say_changed(o.table, u.changed, o.dry_run);
    summary(&u);
  }
  return status;
}

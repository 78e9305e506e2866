// The search reads the table in batches of records into one buffer and
// looks for the word in each record's fields cut as the export cuts them
// (a character that a field boundary cuts in two is a space), then in its
// memo text, read through a stream that moves forward through the memo file.
// Nothing is allocated per record once the buffers have grown.
#include "pelmo/read/search.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "db/layout.h"
#include "db/memo.h"
#include "host/charset.h"
#include "pelmo/cli/commands.h"
#include "pelmo/record/export_row.h"
#include "pelmo/record/field_name.h"
#include "pelmo/cli/json.h"
#include "pelmo/cli/out_buffer.h"
#include "pelmo/cli/visible.h"
#include "pelmo/record/read_table.h"
#include "db/read_only.h"
#include "pelmo/read/text_match.h"
#include "pelmo/read/text_windows.h"
#include "pelmo/record/memo_pieces.h"

namespace {

constexpr long BATCH = 1024;
constexpr int TEXT_LENGTH = LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset;  // FILENAME .. FIELD_E
constexpr int MEMO = EXPORT_TEXT_FIELDS;  // the memo's place among the searched parts

// The field that holds each byte of the text fields.
constexpr std::array<unsigned char, TEXT_LENGTH> FIELD_OF = [] {
  std::array<unsigned char, TEXT_LENGTH> of{};
  for (int i = 0; i < EXPORT_TEXT_FIELDS; ++i)
    for (int k = 0; k < LAYOUT_FIELD_AT[i].width; ++k)
      of[LAYOUT_FIELD_AT[i].offset + k] = static_cast<unsigned char>(i);
  return of;
}();

struct Run {
  const SearchOptions* o;
  TextMatcher matcher;
  ReadDb db;                                   // the memo file open when it is searched
  bool searched[EXPORT_TEXT_FIELDS + 1] = {};  // the fields, then the memo
  bool any_field = false;
  FieldNames names;
  std::string keys[EXPORT_COLUMNS];  // the names as JSON strings
  OutBuffer out;
  GrowBuffer utf8;
  TextWindows windows;  // through the memo text being searched
  int64_t found = 0;
};

void message(const std::string& text) { std::fprintf(stderr, "pelmo search: %s\n", text.c_str()); }

// The start of a message about a record.
std::string where(int64_t record) { return "record " + std::to_string(record) + ": "; }

// Which parts are searched.  False after a message when a name means none.
bool choose_parts(Run* r) {
  const SearchOptions& o = *r->o;
  if (o.memo_only) {
    r->searched[MEMO] = true;
  } else if (o.fields.empty()) {
    for (bool& s : r->searched) s = true;
  }
  for (const std::string& name : o.fields) {
    const int part = field_name_find(r->names, name);
    if (part < 0 || part > LAYOUT_SOURCELIST_FIELD) {
      std::string could;
      for (const std::string& n : field_name_suggestions(r->names, name)) could += (could.empty() ? "" : ", ") + n;
      message("no field is called " + name + " (did you mean: " + could + "?)");
      return false;
    }
    r->searched[part == LAYOUT_SOURCELIST_FIELD ? MEMO : part] = true;
  }
  for (int i = 0; i < EXPORT_TEXT_FIELDS; ++i) r->any_field = r->any_field || r->searched[i];
  return true;
}

// Open the table and, when the memo is searched, the memo file.  0, or the
// exit status after a message.
int open_source(Run* r) {
  const char* path = r->o->table;
  std::string why;
  if (int status = read_table_open(path, READ_PELMORA, r->o->wait_seconds, &r->db, &why)) {
    message(why);
    return status;
  }
  unsigned char caption[LAYOUT_RECORD_LENGTH];
  const bool has_caption = r->db.table.whole >= 1 && db_read_records(&r->db.table, 1, 1, caption) == 1;
  r->names = field_names_of(has_caption ? caption + 1 : nullptr);
  for (int i = 0; i < EXPORT_COLUMNS; ++i)
    json_string_n(r->names.column[i].data(), r->names.column[i].size(), &r->keys[i]);
  if (!choose_parts(r)) return PELMO_UNUSABLE;
  if (!r->searched[MEMO]) return 0;
  if (int status = read_memo_open(path, &r->db, &why)) {
    message(why + " (--field searches the fields without it)");
    return status;
  }
  return 0;
}

// Append a number in decimal.
void append_number(int64_t v, std::string* out) {
  char digits[24];
  char* p = digits + sizeof digits;
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) *--p = '-';
  out->append(p, static_cast<size_t>(digits + sizeof digits - p));
}

// The start of a line of output: the record, the part's name, for the memo
// the line's number; then its text in pieces (emit_text) and its end.
void emit_head(Run* r, int64_t record, int part, int64_t line) {
  ++r->found;
  std::string& out = r->out.bytes;
  if (r->o->json) {
    out.append("{\"record\":");
    append_number(record, &out);
    out.append(",\"field\":");
    out.append(r->keys[1 + part]);
    if (part == MEMO) {
      out.append(",\"line\":");
      append_number(line, &out);
    }
    out.append(",\"text\":\"");
  } else {
    append_number(record, &out);
    out.push_back(':');
    const std::string& name = r->names.column[1 + part];
    visible_append(name.data(), name.size(), false, &out);
    out.push_back(':');
    if (part == MEMO) {
      append_number(line, &out);
      out.push_back(':');
    }
  }
}

// A piece of the line's text: n bytes of Shift-JIS, whole characters but
// for the line's last piece, converted here.
void emit_text(Run* r, int part, const char* sjis, size_t n) {
  char* utf8 = grow_to(&r->utf8, n * SJIS_UTF8_GROWTH + 8);
  const size_t length = sjis_to_utf8_into(sjis, n, utf8);
  if (r->o->json) {
    json_escape_n(utf8, length, &r->out.bytes);
  } else {
    // A memo line keeps its tabs; no line break is part of a line.
    visible_append(utf8, length, part == MEMO, &r->out.bytes);
  }
  out_maybe_flush(&r->out);
}

void emit_end(Run* r) {
  r->out.bytes.append(r->o->json ? "\"}\n" : "\n");
  out_maybe_flush(&r->out);
}

// One line of output with its text at once.
void emit(Run* r, int64_t record, int part, int64_t line, const char* sjis, size_t n) {
  emit_head(r, record, part, line);
  emit_text(r, part, sjis, n);
  emit_end(r);
}

// The fields of one record: each field that holds the word once.
void search_fields(Run* r, int64_t record, const unsigned char* stored) {
  const unsigned held = search_record_fields(r->matcher, stored);
  if (held == 0) return;
  char cut[LAYOUT_IMAGE_LENGTH];
  layout_cut_record(reinterpret_cast<const char*>(stored + 1), cut);
  for (int field = 0; field < EXPORT_TEXT_FIELDS; ++field) {
    if (!(held >> field & 1) || !r->searched[field]) continue;
    const LayoutField& f = LAYOUT_FIELD_AT[field];
    emit(r, record, field, 0, cut + f.offset, static_cast<size_t>(layout_trimmed_width(cut + f.offset, f.width)));
  }
}

// Line breaks (LF, CR LF or CR alone) among s[from, to), where a CR at
// to - 1 stands alone.  Why memchr: every byte of a text with a match
// passes through here.
int64_t count_breaks(const char* s, size_t from, size_t to) {
  int64_t n = 0;
  const char* end = s + to;
  for (const char* p = s + from; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))));
       ++p)
    ++n;
  for (const char* p = s + from; (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p))));
       ++p)
    if (p + 1 >= end || p[1] != '\n') ++n;
  return n;
}

// The start of the line that holds s[at]: after the last CR or LF before it.
size_t line_start(const char* s, size_t at) {
  const void* lf = memrchr(s, '\n', at);
  const size_t after_lf = lf ? static_cast<size_t>(static_cast<const char*>(lf) - s) + 1 : 0;
  const void* cr = memrchr(s + after_lf, '\r', at - after_lf);
  return cr ? static_cast<size_t>(static_cast<const char*>(cr) - s) + 1 : after_lf;
}

// The end of the line that holds s[at - 1]: the first CR or LF from at on,
// or n.
size_t line_end(const char* s, size_t at, size_t n) {
  const void* lf = std::memchr(s + at, '\n', n - at);
  const size_t limit = lf ? static_cast<size_t>(static_cast<const char*>(lf) - s) : n;
  const void* cr = std::memchr(s + at, '\r', limit - at);
  return cr ? static_cast<size_t>(static_cast<const char*>(cr) - s) : limit;
}

// The line breaks of a text looked through in windows: the number of the
// line at counted (an offset in the memo file), and whether the byte
// before counted is a CR whose next byte is still to be seen.
struct Lines {
  int64_t line = 1;
  int64_t counted = 0;
  bool cr_before = false;
};

// Count the breaks (LF, CR LF or CR alone) among s[from, to) of the window
// that begins at pos, from lines->counted on; a CR at to - 1 is left for
// the next count.
void count_lines(Lines* lines, const char* s, int64_t pos, size_t to) {
  const size_t from = static_cast<size_t>(lines->counted - pos);
  if (to <= from) return;
  if (lines->cr_before && s[from] != '\n') ++lines->line;
  lines->cr_before = s[to - 1] == '\r';
  lines->line += count_breaks(s, from, lines->cr_before ? to - 1 : to);
  lines->counted = pos + static_cast<int64_t>(to);
}

// Write the line offset .. stop of the memo file as the memo line `line`,
// read and converted piece by piece.  False on a read error.
bool emit_from_file(Run* r, int64_t record, int64_t line, int64_t offset, int64_t stop) {
  emit_head(r, record, MEMO, line);
  for (int64_t at = offset; at < stop && !r->out.failed;) {
    const int64_t want = std::min<int64_t>(stop - at, static_cast<int64_t>(MEMO_PIECE));
    const char* piece = nullptr;
    long got = 0;
    if (dbt_read_span(&r->db.memo, at, at + want, &piece, &got) != DB_OK || got != want) return false;
    const bool last = at + want == stop;
    const size_t n = last ? static_cast<size_t>(got) : memo_piece_length(piece, static_cast<size_t>(got));
    emit_text(r, MEMO, piece, n);
    at += static_cast<int64_t>(n);
  }
  emit_end(r);
  return true;
}

// The first CR or LF of the memo file from the window's end on (a
// character's start) to the text's end: *stop, and *piece, the start of a
// character at or before it.  False on a read error.
bool find_line_end(Run* r, int64_t from, int64_t end, int64_t* stop, int64_t* piece) {
  for (int64_t at = from; at < end;) {
    const int64_t want = std::min<int64_t>(end - at, static_cast<int64_t>(MEMO_PIECE));
    const char* s = nullptr;
    long got = 0;
    if (dbt_read_span(&r->db.memo, at, at + want, &s, &got) != DB_OK || got != want) return false;
    const bool last = at + want == end;
    const size_t n = last ? static_cast<size_t>(got) : memo_piece_length(s, static_cast<size_t>(got));
    const size_t e = line_end(s, 0, n);
    if (e < n) {
      *stop = at + static_cast<int64_t>(e);
      *piece = at;
      return true;
    }
    at += static_cast<int64_t>(n);
  }
  *stop = *piece = end;
  return true;
}

// The memo text offset .. end of one record: each line that holds the word
// once, the text looked through in windows (pelmo/read/text_windows.h), so
// that a text of any length is searched in the memory of one.  False on a
// read error of the memo file.
bool search_text(Run* r, int64_t record, int64_t offset, int64_t end) {
  TextWindows& w = r->windows;
  text_windows_begin(&w, r->matcher, offset, end, MEMO_PIECE);
  Lines lines;
  lines.counted = offset;
  int64_t from = offset;        // where the next match may begin
  int64_t line_begin = offset;  // where the line that holds byte w.pos begins
  bool read = false;            // the window holds the bytes at w.pos
  // A character's start in the window at or before from: the matcher need
  // not count the characters before it again (with fold_width it walks
  // them).
  size_t base = 0;
  while (w.pos < end && !r->out.failed) {
    if (!read && text_windows_read(&r->db.memo, &w) != DB_OK) return false;
    if (!read) base = 0;
    read = true;
    const char* s = w.bytes.data;
    size_t match_end = 0;
    size_t at = text_find(r->matcher, s + base, w.length - base, static_cast<size_t>(from - w.pos) - base, &match_end);
    if (at != TEXT_NO_MATCH) {
      at += base;
      match_end += base;
    }
    if (at == TEXT_NO_MATCH) {
      if (w.last) return true;
      const size_t next = text_windows_next(w);
      count_lines(&lines, s, w.pos, next);
      if (const size_t after = line_start(s, next)) line_begin = w.pos + static_cast<int64_t>(after);
      w.pos += static_cast<int64_t>(next);
      from = std::max(from, w.pos);
      read = false;
      continue;
    }
    const size_t after = line_start(s, at);
    const int64_t start = after ? w.pos + static_cast<int64_t>(after) : line_begin;
    if (start > lines.counted) count_lines(&lines, s, w.pos, static_cast<size_t>(start - w.pos));
    if (lines.cr_before) ++lines.line;  // the CR that ends the line before
    lines.cr_before = false;
    const size_t e = line_end(s, match_end, w.length);
    int64_t stop = w.pos + static_cast<int64_t>(e), piece = w.pos;
    if (e == w.length && !w.last && !find_line_end(r, stop, end, &stop, &piece)) return false;
    if (start >= w.pos && stop <= w.pos + static_cast<int64_t>(w.length)) {
      emit(r, record, MEMO, lines.line, s + (start - w.pos), static_cast<size_t>(stop - start));
    } else if (!emit_from_file(r, record, lines.line, start, stop)) {
      return false;
    }
    from = stop;
    if (piece == w.pos && stop < end) base = text_windows_char_at(w, base, static_cast<size_t>(stop - w.pos));
    if (piece > w.pos) {
      // Why the count may skip to there: the line has no break before stop.
      lines.counted = piece;
      line_begin = start;
      w.pos = piece;
      read = false;
    }
  }
  return true;
}

// The memo text of one record: each line that holds the word once.  False
// on a read error of the memo file.
bool search_memo(Run* r, int64_t record, const unsigned char* stored) {
  int64_t block = 0;
  const int pointer = dbt_parse_pointer(stored + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset, &block);
  if (pointer == DBT_POINTER_BLANK) return true;
  if (pointer != DBT_POINTER_BLOCK) {
    message(where(record) +
            (pointer == DBT_POINTER_ZERO ? "SOURCELIST names block 0" : "SOURCELIST is not a block number") +
            "; its memo is not searched");
    return true;
  }
  if (block >= r->db.memo.next_block) {
    message(where(record) + "block " + std::to_string(block) +
            " lies past the memo file's last text; its memo is not searched");
    return true;
  }
  // Most texts hold no match: the word and the text's end are looked for in
  // one pass over the bytes held.
  const char* held = nullptr;
  long held_count = 0;
  if (dbt_read_held(&r->db.memo, block, &held, &held_count) != DB_OK) return false;
  const size_t count = static_cast<size_t>(held_count);
  size_t ends = 0;
  if (count > 0 && text_find_marked(r->matcher, held, count, EOF_MARK, &ends) == TEXT_NO_MATCH && ends < count)
    return true;
  // The text ends at its first 1Ah; one of 2 GiB or more counts as one
  // without an end, as a text held whole would.
  const int64_t offset = block * DBT_BLOCK;
  int64_t end = 0;
  const int got = dbt_read_find_mark(&r->db.memo, offset, &end);
  if (got == DB_ERR_IO) return false;
  if (got != DB_OK || end - offset > INT32_MAX) {
    message(where(record) + "the memo text at block " + std::to_string(block) +
            " has no end mark before the end of the file; it is not searched");
    return true;
  }
  return search_text(r, record, offset, end);
}

}  // namespace

unsigned search_record_fields(const TextMatcher& m, const unsigned char* stored) {
  char cut[LAYOUT_IMAGE_LENGTH];
  layout_cut_record(reinterpret_cast<const char*>(stored + 1), cut);
  unsigned held = 0;
  size_t from = 0, end = 0;
  for (;;) {
    const size_t at = text_find(m, cut, TEXT_LENGTH, from, &end);
    if (at == TEXT_NO_MATCH) return held;
    const int field = FIELD_OF[at];
    const LayoutField& f = LAYOUT_FIELD_AT[field];
    const int width = layout_trimmed_width(cut + f.offset, f.width);
    if (end <= static_cast<size_t>(f.offset) + static_cast<size_t>(width)) {
      held |= 1u << field;
      from = static_cast<size_t>(f.offset) + static_cast<size_t>(f.width);
    } else {
      from = at + 1;  // the match runs past the field's value
    }
  }
}

SearchMemoResult search_record_memo(const TextMatcher& m, DbReadMemo* memo, const unsigned char* stored) {
  int64_t block = 0;
  if (dbt_parse_pointer(stored + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset, &block) != DBT_POINTER_BLOCK)
    return SEARCH_MEMO_NO;
  if (block >= memo->next_block) return SEARCH_MEMO_DAMAGED;
  const char* held = nullptr;
  long held_count = 0;
  if (dbt_read_held(memo, block, &held, &held_count) != DB_OK) return SEARCH_MEMO_FAILED;
  const size_t count = static_cast<size_t>(held_count);
  size_t ends = 0;
  if (count > 0) {
    const size_t at = text_find_marked(m, held, count, EOF_MARK, &ends);
    if (at != TEXT_NO_MATCH) return SEARCH_MEMO_YES;
    if (ends < count) return SEARCH_MEMO_NO;
  }
  // The rest in windows, as the search reads a text.
  const int64_t offset = block * DBT_BLOCK;
  int64_t end = 0;
  const int got = dbt_read_find_mark(memo, offset, &end);
  if (got == DB_ERR_IO) return SEARCH_MEMO_FAILED;
  if (got != DB_OK || end - offset > INT32_MAX) return SEARCH_MEMO_DAMAGED;
  TextWindows w;
  text_windows_begin(&w, m, offset, end, MEMO_PIECE);
  while (w.pos < end) {
    if (text_windows_read(memo, &w) != DB_OK) return SEARCH_MEMO_FAILED;
    if (text_find(m, w.bytes.data, w.length) != TEXT_NO_MATCH) return SEARCH_MEMO_YES;
    if (w.last) break;
    w.pos += static_cast<int64_t>(text_windows_next(w));
  }
  return SEARCH_MEMO_NO;
}

namespace {

// Search every file record.  0, or the exit status after a message.
int search_records(Run* r) {
  const SearchOptions& o = *r->o;
  const int64_t whole = r->db.table.whole;
  std::vector<unsigned char> batch(static_cast<size_t>(BATCH) * LAYOUT_RECORD_LENGTH);
  for (int64_t first = LAYOUT_FIRST_FILE_RECORD; first <= whole; first += BATCH) {
    const long want = static_cast<long>(std::min<int64_t>(BATCH, whole - first + 1));
    if (db_read_records(&r->db.table, first, want, batch.data()) != want) {
      message(std::string(o.table) + ": a read failed");
      return PELMO_UNUSABLE;
    }
    for (long k = 0; k < want; ++k) {
      const unsigned char* stored = batch.data() + k * LAYOUT_RECORD_LENGTH;
      if (stored[0] == '*' && !o.deleted) continue;
      if (r->any_field) search_fields(r, first + k, stored);
      if (r->searched[MEMO] && !search_memo(r, first + k, stored)) {
        message(name_memo_of(o.table) + ": a read failed");
        return PELMO_UNUSABLE;
      }
      if (r->out.failed) return PELMO_UNUSABLE;
    }
  }
  return 0;
}

}  // namespace

int search_run(const SearchOptions& o) {
  Run r;
  r.o = &o;
  text_matcher_init(&r.matcher, o.word, o.fold_width);
  out_begin(&r.out, 1, true);
  int status = open_source(&r);
  if (status == 0) status = search_records(&r);
  out_flush(&r.out);
  if (r.out.failed && r.out.error != EPIPE) {
    message("standard output cannot be written");
    status = PELMO_UNUSABLE;
  }
  // A reader that went away (| head) had what it asked for.
  if (status == PELMO_UNUSABLE && r.out.failed && r.out.error == EPIPE) status = 0;
  if (status == 0 && r.found == 0) status = PELMO_FAILED;
  if (status != PELMO_UNUSABLE && r.db.table.whole < r.db.table.count) {
    message(std::string(o.table) + " is cut short: its header counts " + std::to_string(r.db.table.count) +
            " records, the file holds " + std::to_string(r.db.table.whole) + " whole records, and those were searched");
  }
  return status;
}

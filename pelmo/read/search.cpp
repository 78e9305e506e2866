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

// One line of output: the record, the part's name, for the memo the line's
// number, and the text (Shift-JIS, converted here).
void emit(Run* r, int64_t record, int part, int64_t line, const char* sjis, size_t n) {
  ++r->found;
  char* utf8 = grow_to(&r->utf8, n * SJIS_UTF8_GROWTH + 8);
  const size_t length = sjis_to_utf8_into(sjis, n, utf8);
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
    out.append(",\"text\":");
    json_string_n(utf8, length, &out);
    out.append("}\n");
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
    // A memo line keeps its tabs; no line break is part of a line.
    visible_append(utf8, length, part == MEMO, &out);
    out.push_back('\n');
  }
  out_maybe_flush(&r->out);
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
  const char* text = nullptr;
  long length = 0;
  const int got = dbt_read_text(&r->db.memo, block, &text, &length);
  if (got == DB_ERR_IO) return false;
  if (got != DB_OK) {
    message(where(record) + "the memo text at block " + std::to_string(block) +
            " has no end mark before the end of the file; it is not searched");
    return true;
  }
  const size_t n = static_cast<size_t>(length);
  size_t from = 0, end = 0, counted = 0;
  int64_t line = 1;
  for (;;) {
    const size_t at = text_find(r->matcher, text, n, from, &end);
    if (at == TEXT_NO_MATCH) return true;
    const size_t start = line_start(text, at);
    const size_t stop = line_end(text, end, n);
    line += count_breaks(text, counted, start);
    counted = start;
    emit(r, record, MEMO, line, text + start, stop - start);
    from = stop;
  }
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
  const char* text = nullptr;
  long length = 0;
  const int got = dbt_read_text(memo, block, &text, &length);
  if (got == DB_ERR_IO) return SEARCH_MEMO_FAILED;
  if (got != DB_OK) return SEARCH_MEMO_DAMAGED;
  return text_find(m, text, static_cast<size_t>(length)) != TEXT_NO_MATCH ? SEARCH_MEMO_YES : SEARCH_MEMO_NO;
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

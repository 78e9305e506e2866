// The plan of a repair: the table's header, its extent and its records are
// read once from start to end, then the memo texts the records name are
// walked in the order they lie in the memo file (as pelmo check walks them),
// and the table is read a second time only when a text is shared, lies
// inside another or has no end.  The problems are found by check's rules,
// but against the memo file's next block as the repair sets it (from the
// file's size when the header's does not fit it), so that a damaged memo
// header never costs a record its text.
#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "db/bytes.h"
#include "db/header.h"
#include "db/layout.h"
#include "db/memo.h"
#include "pelmo/repair/repair_plan.h"

namespace {

constexpr long BATCH = 2048;
// The most records a table may hold for the table engine to open it: fewer
// than 2^30, in a file of at most 2^31 - 1 bytes.
constexpr int64_t MAX_COUNT = std::min<int64_t>(
    (int64_t{1} << 30) - 1, ((int64_t{1} << 31) - 1 - LAYOUT_HEADER_LENGTH - 1) / LAYOUT_RECORD_LENGTH);
// The longest text with its end mark that the memo engine measures (a
// 32-bit length).
constexpr int64_t MAX_TEXT = INT32_MAX - 1;
// A pointer that no text of the old file can take: the record's new text.
constexpr int64_t NEW_TEXT = -1;

// What the walk learns about a block that a problem concerns.
struct Block {
  int64_t first_record = 0;  // the first record that names it (second pass)
  bool shared = false, inside = false;
  bool unterminated = false;  // one of a run of texts without an end mark to the end of the data
  bool last_of_run = false;   // the last of that run, ended in place
  bool too_long = false;      // the last of the run, too long to be a text
  int64_t holder = 0;         // inside: the block of the text that holds it
  int64_t view_end = -1;      // where its view ends: its end mark, or where the next text begins
  bool cut = false;           // its view ends where the next text begins, not at an end mark
};

struct Planner {
  const DbReadTable* table;
  DbReadMemo* memo;
  RepairPlan* plan;
  std::vector<unsigned char> batch;
  int64_t next = 0;            // pointers below it may name a text of the old file
  bool memo_sound = false;     // the header's next block fits the file's size
  std::vector<int64_t> named;  // the blocks records name (sorted, one entry each after the walk)
  // Records 1 .. counted are those the header counted, which check judges;
  // the records after them are taken in by the repair.
  int64_t counted = 0;
  std::vector<int64_t> named_counted;  // the blocks those records name (sorted after the walk)
  std::unordered_map<int64_t, Block> blocks;
  int64_t help_block = 0;          // the rebuilt help record named this block (0: none)
  int64_t last_mark = -1;          // the end mark of the last whole text a record names
  std::vector<int64_t> changed;    // records that an edit changes
  std::vector<CheckProblem> text;  // the text fields' problems of the record at hand
};

void change(Planner* p, int kind, int64_t record, int field, int64_t a = 0, int64_t b = 0, int64_t c = 0) {
  p->plan->changes.push_back(RepairChange{kind, record, field, a, b, c});
}

void edit(Planner* p, int64_t record, int op, int offset, int64_t value) {
  p->plan->edits.push_back(RepairEdit{record, op, offset, value});
  p->changed.push_back(record);
}

void keep(Planner* p, int kind, int64_t record, int64_t offset, int64_t length, int64_t block = 0) {
  if (length > 0) p->plan->kept.push_back(RepairKept{kind, record, offset, length, block});
}

void new_text(Planner* p, int64_t record, int kind, int64_t offset = 0, int64_t length = 0) {
  p->plan->texts.push_back(RepairText{record, kind, offset, length, 0});
}

bool descriptor_is_pelmora(const unsigned char* d, int i) {
  const FieldSpec f = db_descriptor_decode(d);
  const FieldSpec& want = LAYOUT_FIELDS[i];
  return std::memcmp(f.name, want.name, sizeof want.name) == 0 && f.type == want.type && f.length == want.length &&
         f.decimals == want.decimals;
}

int64_t blocks_up(int64_t bytes) { return (bytes + DBT_BLOCK - 1) / DBT_BLOCK; }

// How well records laid from start fit a Pelmora table: flags that are a
// space or an asterisk among the first records, and the help record's name.
int64_t fit_of(const DbReadTable& t, int64_t start, int64_t count) {
  unsigned char record[LAYOUT_RECORD_LENGTH];
  int64_t score = 0;
  for (int64_t n = 1; n <= std::min<int64_t>(count, 64); ++n) {
    if (db_read_bytes(&t, record, LAYOUT_RECORD_LENGTH, start + (n - 1) * LAYOUT_RECORD_LENGTH) != LAYOUT_RECORD_LENGTH)
      break;
    if (record[0] == ' ' || record[0] == '*') ++score;
    if (n == LAYOUT_HELP_RECORD && std::memcmp(record + 1, LAYOUT_HELP_NAME, 12) == 0) score += 1000;
  }
  return score;
}

// The header and the descriptors, written anew where they differ from the
// Pelmora layout; where the records start.  False on a read error.
bool plan_header(Planner* p) {
  const DbReadTable& t = *p->table;
  RepairPlan& plan = *p->plan;
  unsigned char* area = plan.header;
  if (db_read_bytes(&t, area, LAYOUT_HEADER_LENGTH, 0) != LAYOUT_HEADER_LENGTH) return false;
  // Why a choice: a header length that is not 353 may be the damage, or may
  // say truly where a program put the records; the records tell.
  if (t.header_length > LAYOUT_HEADER_LENGTH && t.header_length < t.size &&
      fit_of(t, t.header_length, t.count) > fit_of(t, LAYOUT_HEADER_LENGTH, t.count)) {
    plan.data_start = t.header_length;
  }
  bool rewritten = false;
  if (t.version != DB_VERSION_MEMO) {
    change(p, CHECK_HEADER_VERSION, 0, -1, t.version);
    rewritten = true;
  }
  if (t.record_length != LAYOUT_RECORD_LENGTH) {
    change(p, CHECK_HEADER_RECORD_LENGTH, 0, -1, t.record_length);
    rewritten = true;
  }
  if (t.header_length != LAYOUT_HEADER_LENGTH) {
    change(p, CHECK_HEADER_LENGTH, 0, -1, t.header_length, plan.data_start);
    rewritten = true;
  }
  if (area[LAYOUT_HEADER_LENGTH - 1] != DB_HEADER_END) {
    change(p, CHECK_HEADER_LENGTH, 0, -1, t.header_length, -1);
    area[LAYOUT_HEADER_LENGTH - 1] = DB_HEADER_END;
    rewritten = true;
  }
  for (int i = 0; i < LAYOUT_FIELD_COUNT; ++i) {
    unsigned char* d = area + DB_HEADER_SIZE + DB_DESCRIPTOR_SIZE * i;
    if (descriptor_is_pelmora(d, i)) continue;
    change(p, CHECK_HEADER_FIELDS, 0, i);
    db_descriptor_encode(LAYOUT_FIELDS[i], d);
    rewritten = true;
  }
  area[0] = DB_VERSION_MEMO;
  le_put16(area + 8, LAYOUT_HEADER_LENGTH);
  le_put16(area + 10, LAYOUT_RECORD_LENGTH);
  if (rewritten) {
    keep(p, REPAIR_KEPT_TABLE_HEADER, 0, 0, LAYOUT_HEADER_LENGTH);
    keep(p, REPAIR_KEPT_TABLE_GAP, 0, LAYOUT_HEADER_LENGTH, plan.data_start - LAYOUT_HEADER_LENGTH);
    plan.table_changes = true;
  }
  return true;
}

// The records the new table takes from the old file, and what follows them.
bool plan_extent(Planner* p) {
  const DbReadTable& t = *p->table;
  RepairPlan& plan = *p->plan;
  const int64_t start = plan.data_start;
  const int64_t whole = t.size > start ? (t.size - start) / LAYOUT_RECORD_LENGTH : 0;
  const int64_t count = t.count;
  auto byte_at = [&](int64_t offset, unsigned char* b) { return db_read_bytes(&t, b, 1, offset) == 1; };
  unsigned char b = 0;
  // The bytes from offset to the end of the file that the new table does not
  // hold, but an end mark alone, which it does.
  auto tail_from = [&](int64_t offset, bool* ok) -> int64_t {
    const int64_t left = t.size - offset;
    if (left == 1 && !(*ok = byte_at(offset, &b))) return 0;
    return left == 1 && b == EOF_MARK ? 0 : std::max<int64_t>(left, 0);
  };
  bool ok = true;
  if (whole < count) {
    plan.copied = std::min(whole, MAX_COUNT);
    const int64_t from = start + plan.copied * LAYOUT_RECORD_LENGTH;
    const int64_t kept = tail_from(from, &ok);
    change(p, CHECK_TABLE_SHORT, plan.copied + 1, -1, count, plan.copied, kept);
    keep(p, REPAIR_KEPT_TABLE_TAIL, 0, from, kept);
    return ok;
  }
  const int64_t end = start + count * LAYOUT_RECORD_LENGTH;
  plan.copied = std::min(count, MAX_COUNT);
  if (t.size == end) {
    change(p, CHECK_END_MARK_MISSING, 0, -1);
  } else if (!byte_at(end, &b)) {
    return false;
  } else if (b == EOF_MARK) {
    if (t.size > end + 1) {
      change(p, CHECK_AFTER_END, 0, -1, t.size - end - 1);
      keep(p, REPAIR_KEPT_TABLE_TAIL, 0, end + 1, t.size - end - 1);
    }
  } else if (t.size - end >= LAYOUT_RECORD_LENGTH) {
    const int64_t past = (t.size - end) / LAYOUT_RECORD_LENGTH;
    plan.copied = std::min(count + past, MAX_COUNT);
    const int64_t from = start + plan.copied * LAYOUT_RECORD_LENGTH;
    const int64_t kept = tail_from(from, &ok);
    change(p, CHECK_PAST_COUNT, count + 1, -1, std::max<int64_t>(plan.copied - count, 0), count, kept);
    keep(p, REPAIR_KEPT_TABLE_TAIL, 0, from, kept);
    return ok;
  } else {
    change(p, CHECK_END_MARK, 0, -1, b, t.size - end);
    keep(p, REPAIR_KEPT_TABLE_TAIL, 0, end, t.size - end);
  }
  // A count the engine cannot open: the records past it are kept aside.
  if (plan.copied < count) {
    const int64_t from = start + plan.copied * LAYOUT_RECORD_LENGTH;
    change(p, CHECK_TABLE_SHORT, plan.copied + 1, -1, count, plan.copied, end - from);
    keep(p, REPAIR_KEPT_TABLE_TAIL, 0, from, end - from);
  }
  return ok;
}

// The text fields' problems, as the check finds them.  A control
// character (00h to 1Fh, 7Fh) becomes a space, and so does every one after
// it in its field (check names the first), so that no line end splits the
// record's line in a text export and no escape reaches a terminal; why byte
// by byte: no second byte of Shift-JIS lies in that range.  A Shift-JIS lead
// byte that ends its field, or one followed by a byte that cannot be a
// second byte, becomes a space, as the jobs cut a character at a field's
// boundary.
void plan_text_fields(Planner* p, int64_t n, const unsigned char* record) {
  check_text_field_problems(record + 1, &p->text);
  for (const CheckProblem& c : p->text) {
    const int field_at = 1 + LAYOUT_FIELD_AT[c.field].offset;
    const int at = field_at + static_cast<int>(c.a) - 1;
    switch (c.kind) {
      case CHECK_CONTROL:
        for (int j = at; j < field_at + LAYOUT_FIELD_AT[c.field].width; ++j) {
          if (record[j] >= 0x20 && record[j] != 0x7F) continue;
          change(p, CHECK_CONTROL, n, c.field, j - field_at + 1, record[j]);
          edit(p, n, REPAIR_EDIT_BYTE, j, ' ');
        }
        break;
      case CHECK_SJIS_BAD_SECOND:
        change(p, CHECK_SJIS_BAD_SECOND, n, c.field, c.a, c.b, record[at]);
        edit(p, n, REPAIR_EDIT_BYTE, at, ' ');
        break;
      default:
        change(p, CHECK_SJIS_LONE_LEAD, n, c.field, c.a, record[at]);
        edit(p, n, REPAIR_EDIT_BYTE, at, ' ');
        break;
    }
  }
}

// A pointer that names no text of the old file: the record's own empty text.
void give_empty_text(Planner* p, int64_t n, int kind, int64_t a = 0, int64_t c = 0) {
  change(p, kind, n, LAYOUT_SOURCELIST_FIELD, a, NEW_TEXT, c);
  edit(p, n, REPAIR_EDIT_POINTER, 0, NEW_TEXT);
  new_text(p, n, REPAIR_TEXT_EMPTY);
}

void plan_pointer(Planner* p, int64_t n, const unsigned char* record) {
  int64_t block = 0;
  switch (dbt_parse_pointer(record + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset, &block)) {
    case DBT_POINTER_BLANK: give_empty_text(p, n, CHECK_MEMO_BLANK); return;
    case DBT_POINTER_NOT_NUMBER: give_empty_text(p, n, CHECK_MEMO_NOT_NUMBER); return;
    case DBT_POINTER_ZERO: give_empty_text(p, n, CHECK_MEMO_ZERO); return;
    case DBT_POINTER_BLOCK: break;
  }
  if (block >= p->next) {
    give_empty_text(p, n, CHECK_MEMO_PAST_NEXT, block);
  } else if (block * DBT_BLOCK >= p->memo->size) {
    give_empty_text(p, n, CHECK_MEMO_UNTERMINATED, block);
  } else {
    p->named.push_back(block);
    if (n <= p->counted) p->named_counted.push_back(block);
  }
}

// True when record n is the help record and does not carry its name: it is
// rebuilt as the standard one (its old bytes and its old text kept).
bool rebuild_help(Planner* p, int64_t n, const unsigned char* record) {
  if (n != LAYOUT_HELP_RECORD || std::memcmp(record + 1, LAYOUT_HELP_NAME, 12) == 0) return false;
  int64_t block = 0;
  if (dbt_parse_pointer(record + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset, &block) == DBT_POINTER_BLOCK &&
      block < p->next && block * DBT_BLOCK < p->memo->size)
    p->help_block = block;
  change(p, CHECK_HELP_NAME, n, 0, NEW_TEXT, p->help_block != 0);
  edit(p, n, REPAIR_EDIT_HELP_RECORD, 0, NEW_TEXT);
  new_text(p, n, REPAIR_TEXT_HELP);
  return true;
}

void plan_record(Planner* p, int64_t n, const unsigned char* record) {
  const unsigned char flag = record[0];
  if (flag == '*' && n == LAYOUT_CAPTION_RECORD) {
    change(p, CHECK_CAPTION_DELETED, n, -1);
    edit(p, n, REPAIR_EDIT_BYTE, 0, ' ');
  } else if (flag == '*' && n == LAYOUT_HELP_RECORD) {
    change(p, CHECK_HELP_DELETED, n, -1);
    edit(p, n, REPAIR_EDIT_BYTE, 0, ' ');
  } else if (flag != ' ' && flag != '*') {
    change(p, CHECK_FLAG, n, -1, flag);
    edit(p, n, REPAIR_EDIT_BYTE, 0, ' ');
  }
  if (rebuild_help(p, n, record)) return;
  plan_text_fields(p, n, record);
  if (n >= LAYOUT_HELP_RECORD) plan_pointer(p, n, record);
}

// Calls visit(p, n, record) for records 1 .. plan.copied of the old file,
// read from where the plan takes them.  False on a read error.
template <typename Visit>
bool each_record(Planner* p, Visit visit) {
  const int64_t last = p->plan->copied;
  for (int64_t first = 1; first <= last; first += BATCH) {
    const long want = static_cast<long>(std::min<int64_t>(BATCH, last - first + 1));
    const int64_t at = p->plan->data_start + (first - 1) * LAYOUT_RECORD_LENGTH;
    if (db_read_bytes(p->table, p->batch.data(), want * LAYOUT_RECORD_LENGTH, at) != want * LAYOUT_RECORD_LENGTH)
      return false;
    for (long k = 0; k < want; ++k) visit(p, first + k, p->batch.data() + k * LAYOUT_RECORD_LENGTH);
  }
  return true;
}

// The named texts in block order, as check walks them: where each ends,
// which lie inside the one before, which have no end.  A text's own view
// is what the export reads of it: up to its end mark, at the latest to
// where the next named text begins (or to the end of the file's data).
// A run of texts that reaches the end of the file's data without an end
// mark is a run of texts that have lost theirs: the last of them is ended
// there (its end mark written after its last byte), when its length
// allows.
bool walk_texts(Planner* p) {
  std::vector<int64_t>& named = p->named;
  std::sort(named.begin(), named.end());
  size_t out = 0;
  for (size_t i = 0; i < named.size(); ++i) {
    if (out > 0 && named[out - 1] == named[i]) {
      p->blocks[named[i]].shared = true;
    } else {
      named[out++] = named[i];
    }
  }
  named.resize(out);
  std::sort(p->named_counted.begin(), p->named_counted.end());
  auto counted_names = [p](int64_t block) {
    return std::binary_search(p->named_counted.begin(), p->named_counted.end(), block);
  };
  DbReadMemo* m = p->memo;
  std::vector<size_t> open;  // texts whose end mark is not found yet, outermost first
  for (size_t i = 0; i < named.size(); ++i) {
    const int64_t at = named[i] * DBT_BLOCK;
    const int64_t limit = i + 1 < named.size() ? std::min(m->size, named[i + 1] * DBT_BLOCK) : m->size;
    open.push_back(i);
    int64_t mark = 0, data_end = limit;
    const int r = dbt_read_find_mark_before(m, at, limit, &mark, &data_end);
    if (r == DB_ERR_IO) return false;
    if (r == DB_OK) {
      if (auto it = p->blocks.find(named[i]); it != p->blocks.end()) it->second.view_end = mark;
      p->last_mark = mark;
      open.clear();
    } else if (limit < m->size && counted_names(named[i + 1]) &&
               std::none_of(open.begin(), open.end(), [&](size_t k) { return counted_names(named[k]); })) {
      // Why: the next text is one that check saw whole, as only records the
      // header counted name it.  The texts that run into it give way: each
      // record taken in that names one gets a copy of its view.
      for (size_t k = 0; k < open.size(); ++k) {
        Block& b = p->blocks[named[open[k]]];
        b.unterminated = true;
        b.cut = true;
        b.view_end = k + 1 < open.size() ? named[open[k + 1]] * DBT_BLOCK : limit;
      }
      open.clear();
    } else if (limit < m->size) {
      if (auto it = p->blocks.find(named[i]); it != p->blocks.end()) {
        it->second.view_end = limit;
        it->second.cut = true;
      }
      Block& next = p->blocks[named[i + 1]];
      next.inside = true;
      next.holder = named[open.front()];
      p->blocks[next.holder];  // its first record is wanted for the report
    } else {
      // Every text of the run but the last is seen up to where the next
      // begins; the last runs to the end of the data.
      for (size_t k = 0; k + 1 < open.size(); ++k) {
        Block& b = p->blocks[named[open[k]]];
        b.unterminated = true;
        b.view_end = named[open[k + 1]] * DBT_BLOCK;
        b.cut = true;
      }
      Block& last = p->blocks[named[i]];
      const int64_t end = std::max(at, std::min(data_end, m->size));
      last.unterminated = true;
      last.last_of_run = true;
      last.view_end = end;
      if (end - at + 1 <= MAX_TEXT) {
        p->plan->memo_mark_at = end;
        p->last_mark = end;
      } else {
        last.too_long = true;
      }
      open.clear();
    }
  }
  return true;
}

// The length of the text from offset to end without the zeros that pad
// its last block (what the memo engine leaves between two texts); a read
// that fails trims nothing.
int64_t without_padding(DbReadMemo* m, int64_t offset, int64_t end) {
  const int64_t from = std::max(offset, end - DBT_BLOCK);
  const char* bytes = nullptr;
  long got = 0;
  if (end <= from || dbt_read_span(m, from, end, &bytes, &got) != DB_OK) return end - offset;
  while (got > 0 && bytes[got - 1] == '\0') --got;
  return from + got - offset;
}

// A copy of the text at block as the record saw it, as its own new text
// (an empty one when that is longer than a text can be).  A view that ends
// where the next text begins loses the zeros that pad its last block.
void give_copy(Planner* p, int64_t n, int kind, int64_t block, const Block& b) {
  const int64_t at = block * DBT_BLOCK;
  const int64_t length = b.cut ? without_padding(p->memo, at, b.view_end) : b.view_end - at;
  const int64_t c = kind == CHECK_MEMO_INSIDE ? b.holder : kind == CHECK_MEMO_SHARED ? b.first_record : 0;
  if (length + 1 > MAX_TEXT) {
    give_empty_text(p, n, kind, block, c);
    return;
  }
  p->plan->changes.push_back(RepairChange{kind, n, LAYOUT_SOURCELIST_FIELD, block, NEW_TEXT, c, length});
  edit(p, n, REPAIR_EDIT_POINTER, 0, NEW_TEXT);
  new_text(p, n, REPAIR_TEXT_COPY, block * DBT_BLOCK, length);
}

// The records that name a block a problem concerns.  A record keeps the
// text it saw, as its own: a block inside another text, or one of a run of
// texts that lost their end marks, gives each record that names it a copy
// of its view; the last text of such a run is ended in place; of records
// that share a text, the first keeps it and the others get copies.
bool assign_blocks(Planner* p) {
  if (p->blocks.empty()) return true;
  const size_t first_new = p->plan->changes.size();
  const bool ok = each_record(p, [](Planner* p, int64_t n, const unsigned char* record) {
    if (n < LAYOUT_HELP_RECORD || (n == LAYOUT_HELP_RECORD && std::memcmp(record + 1, LAYOUT_HELP_NAME, 12) != 0))
      return;
    int64_t block = 0;
    if (dbt_parse_pointer(record + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset, &block) != DBT_POINTER_BLOCK)
      return;
    auto it = p->blocks.find(block);
    if (it == p->blocks.end() || block >= p->next || block * DBT_BLOCK >= p->memo->size) return;
    Block& b = it->second;
    const bool first = b.first_record == 0;
    if (first) b.first_record = n;
    const int kind = b.inside ? CHECK_MEMO_INSIDE : CHECK_MEMO_UNTERMINATED;
    if (b.last_of_run && b.too_long) {
      give_empty_text(p, n, CHECK_MEMO_UNTERMINATED, block);
    } else if (b.last_of_run && first) {
      change(p, CHECK_MEMO_UNTERMINATED, n, LAYOUT_SOURCELIST_FIELD, block, 0, b.view_end - block * DBT_BLOCK);
    } else if (b.last_of_run) {
      give_copy(p, n, CHECK_MEMO_SHARED, block, b);
    } else if (b.inside || b.unterminated) {
      give_copy(p, n, kind, block, b);
    } else if (!first && b.shared) {
      give_copy(p, n, CHECK_MEMO_SHARED, block, b);
    }
  });
  // The holder's block becomes the record that names it first.
  for (size_t i = first_new; i < p->plan->changes.size(); ++i) {
    RepairChange& c = p->plan->changes[i];
    if (c.kind == CHECK_MEMO_INSIDE) c.c = p->blocks[c.c].first_record;
  }
  return ok;
}

// The rebuilt help record's old text, kept aside: it runs to its end mark,
// at the latest to where the next named text begins.
bool keep_help_text(Planner* p) {
  if (p->help_block == 0) return true;
  DbReadMemo* m = p->memo;
  const int64_t at = p->help_block * DBT_BLOCK;
  const auto next = std::upper_bound(p->named.begin(), p->named.end(), p->help_block);
  const int64_t limit = next == p->named.end() ? m->size : std::min(m->size, *next * DBT_BLOCK);
  int64_t mark = limit, data_end = limit;
  const int r = dbt_read_find_mark_before(m, at, limit, &mark, &data_end);
  if (r == DB_ERR_IO) return false;
  const int64_t end = r == DB_OK ? mark : std::min(limit, std::max(at, data_end));
  keep(p, REPAIR_KEPT_TEXT, LAYOUT_HELP_RECORD, at, end - at, p->help_block);
  return true;
}

// The caption and help records a table lacks.
void plan_missing(Planner* p) {
  RepairPlan& plan = *p->plan;
  plan.count = plan.copied;
  if (plan.count < LAYOUT_CAPTION_RECORD) {
    change(p, CHECK_CAPTION_MISSING, LAYOUT_CAPTION_RECORD, -1);
    edit(p, LAYOUT_CAPTION_RECORD, REPAIR_EDIT_CAPTION_RECORD, 0, 0);
  }
  if (plan.count < LAYOUT_HELP_RECORD) {
    change(p, CHECK_HELP_MISSING, LAYOUT_HELP_RECORD, -1, NEW_TEXT);
    edit(p, LAYOUT_HELP_RECORD, REPAIR_EDIT_HELP_RECORD, 0, NEW_TEXT);
    new_text(p, LAYOUT_HELP_RECORD, REPAIR_TEXT_HELP);
  }
  plan.count = std::max<int64_t>(plan.count, LAYOUT_HELP_RECORD);
}

int64_t text_length(const RepairText& t) {
  switch (t.kind) {
    case REPAIR_TEXT_EMPTY: return 0;
    case REPAIR_TEXT_COPY: return t.length;
    case REPAIR_TEXT_HELP: return static_cast<int64_t>(std::strlen(LAYOUT_HELP_TEXT));
  }
  return 0;
}

// Where the new texts go and what the memo file ends with: the old bytes
// stay where they are, the texts follow them from the first block that no
// old byte but the spare end mark takes, and one 1Ah follows the last text.
RepairPlanResult place_texts(Planner* p) {
  RepairPlan& plan = *p->plan;
  DbReadMemo* m = p->memo;
  const int64_t size = m->size;
  plan.memo_changes = !plan.texts.empty() || plan.memo_mark_at >= 0 || !p->memo_sound;
  plan.memo_size = size;
  plan.next_block = m->next_block;
  if (!plan.memo_changes) return REPAIR_PLAN_MADE;
  unsigned char last = 0;
  const char* bytes = nullptr;
  long got = 0;
  if (dbt_read_span(m, size - 1, size, &bytes, &got) != DB_OK || got != 1) return REPAIR_PLAN_UNREADABLE;
  last = static_cast<unsigned char>(bytes[0]);
  // The 1Ah after the last text that ends no text of a record: the next
  // text stored goes over it, as the memo engine stores one.
  const bool spare = plan.memo_mark_at < 0 && last == EOF_MARK && p->last_mark != size - 1;
  const int64_t data_end = plan.memo_mark_at >= 0 ? std::max(size, plan.memo_mark_at + 1) : size;
  const int64_t spare_place = spare ? size - 1 : data_end;
  plan.memo_copy_end = spare && !plan.texts.empty() ? size - 1 : size;
  std::stable_sort(plan.texts.begin(), plan.texts.end(),
                   [](const RepairText& a, const RepairText& b) { return a.record < b.record; });
  int64_t spare_at = spare ? -1 : data_end;
  if (!plan.texts.empty()) {
    int64_t block = blocks_up(spare_place);
    for (RepairText& t : plan.texts) {
      t.block = block;
      block += blocks_up(text_length(t) + 1);
    }
    const RepairText& final_text = plan.texts.back();
    spare_at = final_text.block * DBT_BLOCK + text_length(final_text) + 1;
  }
  plan.memo_spare_at = spare_at;
  plan.memo_size = spare_at >= 0 ? spare_at + 1 : size;
  plan.next_block = std::max<int64_t>(1, blocks_up(plan.memo_size - 1));
  if (plan.next_block > INT32_MAX) return REPAIR_PLAN_TOO_LARGE;
  // The header: the next block, and the bytes after it as they were unless
  // the header was damaged and they hold anything (a text written over it).
  const char* header = nullptr;
  if (dbt_read_span(m, 0, DBT_BLOCK, &header, &got) != DB_OK || got != DBT_BLOCK) return REPAIR_PLAN_UNREADABLE;
  std::memcpy(plan.memo_header, header, DBT_BLOCK);
  bool other_bytes = false;
  for (int i = 4; i < DBT_BLOCK; ++i) other_bytes = other_bytes || plan.memo_header[i] != 0;
  if (!p->memo_sound) {
    change(p, CHECK_MEMO_HEADER, 0, -1, m->next_block, plan.next_block, other_bytes);
    if (other_bytes) {
      keep(p, REPAIR_KEPT_MEMO_HEADER, 0, 0, DBT_BLOCK);
      std::memset(plan.memo_header + 4, 0, DBT_BLOCK - 4);
    }
  }
  le_put32(plan.memo_header, static_cast<uint32_t>(plan.next_block));
  return REPAIR_PLAN_MADE;
}

// The blocks of the new texts where the edits and the changes name them.
void resolve_blocks(Planner* p) {
  RepairPlan& plan = *p->plan;
  auto block_of = [&](int64_t record) {
    auto it = std::lower_bound(plan.texts.begin(), plan.texts.end(), record,
                               [](const RepairText& t, int64_t r) { return t.record < r; });
    return it != plan.texts.end() && it->record == record ? it->block : 0;
  };
  for (RepairEdit& e : plan.edits)
    if (e.value == NEW_TEXT) e.value = block_of(e.record);
  for (RepairChange& c : plan.changes) {
    if (c.kind == CHECK_HELP_MISSING || c.kind == CHECK_HELP_NAME) {
      c.a = block_of(c.record);
    } else if (c.b == NEW_TEXT) {
      c.b = block_of(c.record);
    }
  }
}

// Rank of a kept piece in the kept file: the table's bytes in file order,
// then the memo file's.
int kept_rank(const RepairKept& k) {
  switch (k.kind) {
    case REPAIR_KEPT_TABLE_HEADER: return 0;
    case REPAIR_KEPT_TABLE_GAP: return 1;
    case REPAIR_KEPT_RECORD: return 2;
    case REPAIR_KEPT_TABLE_TAIL: return 3;
    case REPAIR_KEPT_MEMO_HEADER: return 4;
    case REPAIR_KEPT_TEXT: return 5;
  }
  return 6;
}

// The header's count and date, the records changed kept as they were, and
// everything in order.
void finish(Planner* p, int32_t today) {
  RepairPlan& plan = *p->plan;
  const DbReadTable& t = *p->table;
  std::sort(p->changed.begin(), p->changed.end());
  p->changed.erase(std::unique(p->changed.begin(), p->changed.end()), p->changed.end());
  for (int64_t n : p->changed)
    if (n <= plan.copied)
      keep(p, REPAIR_KEPT_RECORD, n, plan.data_start + (n - 1) * LAYOUT_RECORD_LENGTH, LAYOUT_RECORD_LENGTH);
  if (plan.header[3] == 0) change(p, REPAIR_HEADER_DATE, 0, -1);
  plan.table_changes = plan.table_changes || !plan.edits.empty() || plan.count != t.count ||
                       t.size != plan.table_size || plan.header[3] == 0;
  for (const RepairChange& c : plan.changes)
    if (c.kind == CHECK_END_MARK || c.kind == CHECK_END_MARK_MISSING) plan.table_changes = true;
  le_put32(plan.header + 4, static_cast<uint32_t>(plan.count));
  if (plan.table_changes) {
    DbHeader h = db_header_decode(plan.header);
    db_header_set_date(&h, today);
    db_header_encode(h, plan.header);
  }
  std::stable_sort(plan.edits.begin(), plan.edits.end(),
                   [](const RepairEdit& a, const RepairEdit& b) { return a.record < b.record; });
  std::stable_sort(plan.changes.begin(), plan.changes.end(),
                   [](const RepairChange& a, const RepairChange& b) { return a.record < b.record; });
  std::stable_sort(plan.kept.begin(), plan.kept.end(), [](const RepairKept& a, const RepairKept& b) {
    return kept_rank(a) != kept_rank(b) ? kept_rank(a) < kept_rank(b) : a.record < b.record;
  });
  plan.kept_bytes = 0;
  for (const RepairKept& k : plan.kept) plan.kept_bytes += k.length;
}

}  // namespace

bool repair_header_is_pelmora(const DbReadTable& table) {
  unsigned char area[LAYOUT_HEADER_LENGTH];
  if (table.size < LAYOUT_HEADER_LENGTH || db_read_bytes(&table, area, LAYOUT_HEADER_LENGTH, 0) != LAYOUT_HEADER_LENGTH)
    return false;
  int same = 0;
  for (int i = 0; i < LAYOUT_FIELD_COUNT; ++i)
    same += descriptor_is_pelmora(area + DB_HEADER_SIZE + DB_DESCRIPTOR_SIZE * i, i);
  return same == LAYOUT_FIELD_COUNT || (same == LAYOUT_FIELD_COUNT - 1 && table.record_length == LAYOUT_RECORD_LENGTH);
}

RepairPlanResult repair_plan(const DbReadTable& table, DbReadMemo* memo, int32_t today, RepairPlan* plan) {
  *plan = RepairPlan{};
  Planner p{};
  p.table = &table;
  p.memo = memo;
  p.plan = plan;
  p.batch.resize(static_cast<size_t>(BATCH) * LAYOUT_RECORD_LENGTH);
  const int64_t next = memo->next_block, size = memo->size;
  p.memo_sound = size > (next - 1) * DBT_BLOCK && size <= next * DBT_BLOCK + 1;
  p.next = p.memo_sound ? next : blocks_up(size);
  if (!plan_header(&p) || !plan_extent(&p)) return REPAIR_PLAN_UNREADABLE;
  p.counted = std::min<int64_t>(table.count, plan->copied);
  if (!each_record(&p, plan_record)) return REPAIR_PLAN_UNREADABLE;
  plan_missing(&p);
  if (!walk_texts(&p) || !assign_blocks(&p) || !keep_help_text(&p)) return REPAIR_PLAN_UNREADABLE;
  plan->table_size = LAYOUT_HEADER_LENGTH + plan->count * LAYOUT_RECORD_LENGTH + 1;
  const RepairPlanResult placed = place_texts(&p);
  if (placed != REPAIR_PLAN_MADE) return placed;
  resolve_blocks(&p);
  finish(&p, today);
  return REPAIR_PLAN_MADE;
}

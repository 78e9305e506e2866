// The check reads the table once from start to end, then walks the memo
// texts that the records name in the order they lie in the memo file, and
// reads the table a second time only when a memo text is shared, lies inside
// another or has no end, to name the records concerned.  The memory it needs
// is two bits per memo block and a batch of records, whatever the count.
#include "pelmo/read/check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "db/header.h"
#include "db/layout.h"
#include "db/memo.h"
#include "db/read_only.h"
#include "host/sjis_lead.h"
#include "pelmo/cli/commands.h"
#include "pelmo/record/layout_check.h"
#include "pelmo/record/read_table.h"

namespace {

constexpr long BATCH = 2048;

// What the last pass learns about a memo block that some problem concerns.
struct BlockInfo {
  int64_t first_record = 0;  // the first record that names it
  int64_t copies = 0;        // records not marked deleted that name it
  int64_t length = 0;        // its text's length, 1Ah included (or to the end)
  bool shared = false, inside = false, unterminated = false;
  int64_t holder = 0;  // for a text inside another: that text's block
};

struct Checker {
  CheckReport* report;
  // The files checked, opened and closed by the caller (memo.fd -1: the
  // table's header alone).
  DbReadTable table;
  DbReadMemo memo;
  unsigned char* batch;
  // Every memo block a record names, with 1 in the low bit when a record not
  // marked deleted names it (block * 2 + kept): sorted before the walk.  Why
  // not a bitmap over the memo file: its size follows the records, not what
  // a (sparse, hostile) memo file claims.
  std::vector<int64_t> named;
  std::unordered_map<int64_t, BlockInfo> blocks;  // the blocks problems concern
  int64_t copied_records = 0;                     // records from 2 on not marked deleted
  int64_t last_kept_block = 0;
  int64_t last_kept_length = 0;
  int64_t kept_blocks = 0;  // blocks their texts take in a compacted memo file
};

void add(Checker* c, int kind, int64_t record, int field, int64_t a = 0, int64_t b = 0) {
  if (c->report->problems.size() >= CHECK_PROBLEM_LIMIT) {
    ++c->report->unlisted;
    return;
  }
  c->report->problems.push_back(CheckProblem{kind, record, field, a, b});
}

constexpr bool second_byte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// The blocks a text of length bytes takes when the compacting copy stores
// it: its size as a work file over 512, plus one.
int64_t copy_blocks(int64_t length) { return length / DBT_BLOCK + 1; }

void check_header(Checker* c) {
  const DbReadTable& t = c->table;
  if (t.version != DB_VERSION_MEMO) add(c, CHECK_HEADER_VERSION, 0, -1, t.version);
  if (t.record_length != LAYOUT_RECORD_LENGTH) add(c, CHECK_HEADER_RECORD_LENGTH, 0, -1, t.record_length);

  // The descriptors end at the first slot that starts with 0Dh.
  int64_t limit = std::min<int64_t>(t.header_length, t.size);
  std::vector<unsigned char> area(limit > DB_HEADER_SIZE ? static_cast<size_t>(limit) : DB_HEADER_SIZE);
  long got = limit > DB_HEADER_SIZE ? db_read_bytes(&t, area.data(), static_cast<long>(limit), 0) : 0;
  const int fields = got > 0 ? db_descriptor_count(area.data(), got) : -1;
  if (fields < 0) {
    add(c, CHECK_HEADER_LENGTH, 0, -1, t.header_length, -1);
    return;
  }
  if (t.header_length != db_header_length_for(fields)) {
    add(c, CHECK_HEADER_LENGTH, 0, -1, t.header_length, db_header_length_for(fields));
  }
  if (fields != LAYOUT_FIELD_COUNT) add(c, CHECK_HEADER_FIELDS, 0, -1, fields);
  for (int i = 0; i < std::min(fields, LAYOUT_FIELD_COUNT); ++i) {
    const FieldSpec d = db_descriptor_decode(area.data() + DB_HEADER_SIZE + DB_DESCRIPTOR_SIZE * i);
    // The list's names are NUL-padded to 11 bytes, as a descriptor holds them.
    const FieldSpec& f = LAYOUT_FIELDS[i];
    if (std::memcmp(d.name, f.name, sizeof f.name) != 0 || d.type != f.type || d.length != f.length ||
        d.decimals != f.decimals) {
      add(c, CHECK_HEADER_FIELDS, 0, i);
    }
  }
}

// The records against the file's size, and what follows the last record.
void check_extent(Checker* c) {
  const DbReadTable& t = c->table;
  if (t.whole < t.count) {
    add(c, CHECK_TABLE_SHORT, t.whole + 1, -1, t.count, t.whole);
    return;
  }
  int64_t end = t.header_length + t.count * t.record_length;
  if (t.size == end) {
    add(c, CHECK_END_MARK_MISSING, 0, -1);
    return;
  }
  unsigned char mark = 0;
  // Whole records where the end mark belongs: records the count leaves out.
  if (const int64_t past = db_records_past_count(&t); past > 0) {
    add(c, CHECK_PAST_COUNT, t.count + 1, -1, past, t.count);
    return;
  }
  if (db_read_bytes(&t, &mark, 1, end) == 1 && mark != EOF_MARK) add(c, CHECK_END_MARK, 0, -1, mark);
  if (t.size > end + 1) add(c, CHECK_AFTER_END, 0, -1, t.size - end - 1);
}

// True when some byte of the text bytes (0 to 182) cannot be a second byte
// and follows a lead-range byte: the records whose fields the exact walk
// must look at.  Sixteen bytes at a time with the compiler's vector types.
bool may_have_bad_second(const unsigned char* image) {
  typedef unsigned char Bytes __attribute__((vector_size(16)));
  constexpr int END = LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset;
  Bytes found = {};
  int j = 1;
  for (; j + 16 <= END; j += 16) {
    Bytes v, before;
    std::memcpy(&v, image + j, 16);
    std::memcpy(&before, image + j - 1, 16);
    const Bytes lead = ((before >= 0x80) & (before <= 0x9F)) | ((before >= 0xE0) & (before <= 0xFC));
    const Bytes no_second = (v < 0x40) | (v == 0x7F) | (v >= 0xFD);
    found |= lead & no_second;
  }
  uint64_t halves[2];
  std::memcpy(halves, &found, 16);
  if ((halves[0] | halves[1]) != 0) return true;
  for (; j < END; ++j)
    if (!second_byte(image[j]) && sjis_lead_byte(image[j - 1])) return true;
  return false;
}

// True when a byte of the text bytes (0 to 182) is a control character
// (00h to 1Fh, 7Fh): no second byte of Shift-JIS lies there, so each is a
// character of its own.
bool may_have_control(const unsigned char* image) {
  typedef unsigned char Bytes __attribute__((vector_size(16)));
  constexpr int END = LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset;
  Bytes found = {};
  int j = 0;
  for (; j + 16 <= END; j += 16) {
    Bytes v;
    std::memcpy(&v, image + j, 16);
    found |= (v < 0x20) | (v == 0x7F);
  }
  uint64_t halves[2];
  std::memcpy(halves, &found, 16);
  if ((halves[0] | halves[1]) != 0) return true;
  for (; j < END; ++j)
    if (image[j] < 0x20 || image[j] == 0x7F) return true;
  return false;
}

// found(CHECK_CONTROL, field, a, b) for each text field's first control
// character.
template <typename Found>
void control_problems(const unsigned char* image, Found found) {
  if (!may_have_control(image)) return;
  for (int f = 0; f < LAYOUT_SOURCELIST_FIELD; ++f) {
    const unsigned char* p = image + LAYOUT_FIELD_AT[f].offset;
    for (int j = 0; j < LAYOUT_FIELD_AT[f].width; ++j) {
      if (p[j] >= 0x20 && p[j] != 0x7F) continue;
      found(CHECK_CONTROL, f, j + 1, p[j]);
      break;
    }
  }
}

// found(kind, field, a, b) for each Shift-JIS problem of a record's text
// fields, in field order.
template <typename Found>
void text_field_problems(const unsigned char* image, Found found) {
  // Most records are ASCII throughout: nothing to classify then.
  constexpr int text_end = LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset;  // the text fields' end
  uint64_t high = 0;
  for (int i = 0; i + 8 <= text_end; i += 8) {
    uint64_t w;
    std::memcpy(&w, image + i, 8);
    high |= w;
  }
  for (int i = text_end / 8 * 8; i < text_end; ++i) high |= image[i];
  if ((high & 0x8080808080808080ull) == 0) return;
  const bool walk = may_have_bad_second(image);
  for (int f = 0; f < LAYOUT_SOURCELIST_FIELD; ++f) {
    const char* p = reinterpret_cast<const char*>(image) + LAYOUT_FIELD_AT[f].offset;
    const int w = LAYOUT_FIELD_AT[f].width;
    // A byte that cannot be a second byte, after a lead byte that starts a
    // character.
    for (int j = 1; walk && j < w; ++j) {
      const unsigned char b = static_cast<unsigned char>(p[j]);
      if (!second_byte(b) && sjis_lead_byte(static_cast<unsigned char>(p[j - 1])) && sjis_pair_starts_at(p, j - 1)) {
        found(CHECK_SJIS_BAD_SECOND, f, j, b);
      }
    }
    if (sjis_pair_starts_at(p, w - 1)) found(CHECK_SJIS_LONE_LEAD, f, w, 0);
  }
}

void check_text_fields(Checker* c, int64_t n, const unsigned char* image) {
  const auto found = [&](int kind, int f, int64_t a, int64_t b) { add(c, kind, n, f, a, b); };
  control_problems(image, found);
  text_field_problems(image, found);
}

void check_pointer(Checker* c, int64_t n, bool deleted, const unsigned char* image) {
  int64_t block = 0;
  switch (static_cast<DbtPointer>(dbt_parse_pointer(image + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset, &block))) {
    case DBT_POINTER_BLANK: add(c, CHECK_MEMO_BLANK, n, LAYOUT_SOURCELIST_FIELD); return;
    case DBT_POINTER_NOT_NUMBER: add(c, CHECK_MEMO_NOT_NUMBER, n, LAYOUT_SOURCELIST_FIELD); return;
    case DBT_POINTER_ZERO: add(c, CHECK_MEMO_ZERO, n, LAYOUT_SOURCELIST_FIELD); return;
    case DBT_POINTER_BLOCK: break;
  }
  if (block >= c->memo.next_block) {
    add(c, CHECK_MEMO_PAST_NEXT, n, LAYOUT_SOURCELIST_FIELD, block, c->memo.next_block);
    return;
  }
  if (block * DBT_BLOCK >= c->memo.size) {
    add(c, CHECK_MEMO_UNTERMINATED, n, LAYOUT_SOURCELIST_FIELD, block);
    return;
  }
  c->named.push_back(block * 2 + (deleted ? 0 : 1));
  if (!deleted) c->last_kept_block = block;
}

void check_record(Checker* c, int64_t n, const unsigned char* record) {
  const unsigned char flag = record[0];
  const unsigned char* image = record + 1;
  const bool deleted = flag == '*';
  if (deleted) {
    ++c->report->summary.deleted;
  } else {
    ++c->report->summary.active;
    if (n >= LAYOUT_HELP_RECORD) ++c->copied_records;
  }
  if (flag != ' ' && flag != '*') add(c, CHECK_FLAG, n, -1, flag);
  if (n == LAYOUT_CAPTION_RECORD && deleted) add(c, CHECK_CAPTION_DELETED, n, -1);
  if (n == LAYOUT_HELP_RECORD) {
    if (deleted) add(c, CHECK_HELP_DELETED, n, -1);
    if (std::memcmp(image, LAYOUT_HELP_NAME, static_cast<size_t>(LAYOUT_FIELD_AT[0].width)) != 0)
      add(c, CHECK_HELP_NAME, n, 0);
  }
  check_text_fields(c, n, image);
  if (n >= LAYOUT_HELP_RECORD) check_pointer(c, n, deleted, image);
}

// Calls visit(c, n, record) for every whole record, in order.  False on a
// read error.
template <typename Visit>
bool each_record(Checker* c, Visit visit) {
  const int64_t whole = c->table.whole;
  for (int64_t first = 1; first <= whole; first += BATCH) {
    long want = static_cast<long>(std::min<int64_t>(BATCH, whole - first + 1));
    if (db_read_records(&c->table, first, want, c->batch) != want) return false;
    for (long k = 0; k < want; ++k) visit(c, first + k, c->batch + k * LAYOUT_RECORD_LENGTH);
  }
  return true;
}

// Sort the named blocks; a block named twice is shared.  Leaves one entry a
// block, its low bit set when any record not marked deleted names it.
void sort_named(Checker* c) {
  std::sort(c->named.begin(), c->named.end());
  size_t out = 0;
  for (size_t i = 0; i < c->named.size(); ++i) {
    const int64_t block = c->named[i] >> 1;
    if (out > 0 && (c->named[out - 1] >> 1) == block) {
      c->blocks[block].shared = true;
      c->named[out - 1] |= c->named[i] & 1;
    } else {
      c->named[out++] = c->named[i];
    }
  }
  c->named.resize(out);
}

// Walk the named texts in block order: where each ends, which lie inside
// the one before, which have no end; and what they take in a compacted copy.
// A text's end mark is looked for only up to the next named block, so the
// walk reads the memo file's data once, whatever the texts lack.
bool walk_texts(Checker* c) {
  sort_named(c);
  std::vector<size_t> open;  // texts whose end mark is not found yet, outermost first
  auto finish = [&](size_t i, int64_t length) {
    const int64_t block = c->named[i] >> 1;
    if (auto it = c->blocks.find(block); it != c->blocks.end()) it->second.length = length;
    if (c->named[i] & 1) c->kept_blocks += copy_blocks(length);
    if (block == c->last_kept_block) c->last_kept_length = length;
  };
  for (size_t i = 0; i < c->named.size(); ++i) {
    const int64_t at = (c->named[i] >> 1) * DBT_BLOCK;
    const int64_t limit =
        i + 1 < c->named.size() ? std::min(c->memo.size, (c->named[i + 1] >> 1) * DBT_BLOCK) : c->memo.size;
    open.push_back(i);
    int64_t mark = 0;
    const int r = dbt_read_find_mark_before(&c->memo, at, limit, &mark);
    if (r == DB_ERR_IO) return false;
    if (r == DB_OK) {
      // The first 1Ah after each open text's start: the end of them all.
      for (size_t k : open) finish(k, mark - (c->named[k] >> 1) * DBT_BLOCK + 1);
      open.clear();
    } else if (limit < c->memo.size) {
      // No end before the next named text: that one lies inside the
      // outermost open text.
      const int64_t next = c->named[i + 1] >> 1;
      const int64_t holder = c->named[open.front()] >> 1;
      BlockInfo& info = c->blocks[next];
      info.inside = true;
      info.holder = holder;
      c->blocks[holder];  // its first record is wanted for the report
    } else {
      // No end at all: each open text runs to the end of the file.
      for (size_t k : open) {
        const int64_t block = c->named[k] >> 1;
        c->blocks[block].unterminated = true;
        finish(k, c->memo.size - block * DBT_BLOCK);
      }
      open.clear();
    }
  }
  return true;
}

// Name the records of the blocks that problems concern.
bool report_blocks(Checker* c) {
  if (c->blocks.empty()) return true;
  const size_t first_new = c->report->problems.size();
  bool ok = each_record(c, [](Checker* c, int64_t n, const unsigned char* record) {
    if (n < LAYOUT_HELP_RECORD) return;
    int64_t block = 0;
    if (dbt_parse_pointer(record + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset, &block) != DBT_POINTER_BLOCK)
      return;
    auto it = c->blocks.find(block);
    if (it == c->blocks.end() || block >= c->memo.next_block || block * DBT_BLOCK >= c->memo.size) return;
    BlockInfo& info = it->second;
    const bool first = info.first_record == 0;
    if (first) info.first_record = n;
    if (record[0] != '*') ++info.copies;
    if (info.shared && !first) add(c, CHECK_MEMO_SHARED, n, LAYOUT_SOURCELIST_FIELD, block, info.first_record);
    if (info.inside) add(c, CHECK_MEMO_INSIDE, n, LAYOUT_SOURCELIST_FIELD, block, info.holder);
    if (info.unterminated) add(c, CHECK_MEMO_UNTERMINATED, n, LAYOUT_SOURCELIST_FIELD, block);
  });
  // The holder's block becomes the record that names it first.
  for (size_t i = first_new; i < c->report->problems.size(); ++i) {
    CheckProblem& p = c->report->problems[i];
    if (p.kind == CHECK_MEMO_INSIDE) p.b = c->blocks[p.b].first_record;
  }
  // A text that several kept records share is copied once for each.
  for (const auto& [block, info] : c->blocks)
    if (info.copies > 1) c->kept_blocks += (info.copies - 1) * copy_blocks(info.length);
  return ok;
}

void check_memo_header(Checker* c) {
  const int64_t next = c->memo.next_block;
  const int64_t size = c->memo.size;
  if (!(size > (next - 1) * DBT_BLOCK && size <= next * DBT_BLOCK + 1)) add(c, CHECK_MEMO_HEADER, 0, -1, next, size);
}

void summarise(Checker* c) {
  CheckSummary& s = c->report->summary;
  s.records = c->table.count;
  s.checked = c->table.record_length == LAYOUT_RECORD_LENGTH ? c->table.whole : 0;
  s.table_bytes = c->table.size;
  s.memo_bytes = c->memo.size;
  const int64_t new_table = LAYOUT_HEADER_LENGTH + LAYOUT_RECORD_LENGTH * (1 + c->copied_records) + 1;
  int64_t new_memo = DBT_BLOCK + 1;
  if (c->kept_blocks > 0) {
    new_memo = DBT_BLOCK * (1 + c->kept_blocks - copy_blocks(c->last_kept_length)) + c->last_kept_length + 1;
  }
  s.compact_frees = s.table_bytes + s.memo_bytes - new_table - new_memo;
}

// The checks of an open table and memo file (c->memo closed: the table's
// header alone, for a table that is no Pelmora table).  False when a read
// failed.
bool run_checks(Checker* c) {
  std::vector<unsigned char> batch(static_cast<size_t>(BATCH) * LAYOUT_RECORD_LENGTH);
  c->batch = batch.data();
  check_header(c);
  if (c->memo.fd < 0) {
    summarise(c);
    return true;
  }
  check_memo_header(c);
  bool ok = true;
  if (c->table.record_length == LAYOUT_RECORD_LENGTH) {
    check_extent(c);
    if (c->table.count < LAYOUT_CAPTION_RECORD) add(c, CHECK_CAPTION_MISSING, 0, -1);
    if (c->table.count < LAYOUT_HELP_RECORD) add(c, CHECK_HELP_MISSING, 0, -1);
    ok = each_record(c, check_record) && walk_texts(c) && report_blocks(c);
  }
  summarise(c);
  std::stable_sort(c->report->problems.begin(), c->report->problems.end(),
                   [](const CheckProblem& a, const CheckProblem& b) { return a.record < b.record; });
  return ok;
}

int status_of(const CheckReport& report) {
  return report.problems.empty() && report.unlisted == 0 && report.not_pelmora.empty() ? CHECK_SOUND : CHECK_PROBLEMS;
}

}  // namespace

void check_text_field_problems(const unsigned char* image, std::vector<CheckProblem>* out) {
  out->clear();
  const auto found = [&](int kind, int f, int64_t a, int64_t b) { out->push_back(CheckProblem{kind, 0, f, a, b}); };
  control_problems(image, found);
  text_field_problems(image, found);
}

int check_database(const char* path, CheckReport* report, std::string* why, double wait_seconds) {
  *report = CheckReport{};
  ReadDb db;
  // Why any table: the check says itself how a table differs from a
  // Pelmora table, as one of its problems.
  const int opened = read_table_open(path, READ_ANY_TABLE, wait_seconds, &db, why);
  if (opened == PELMO_IN_USE) return CHECK_BUSY;
  if (opened != 0) return CHECK_UNREADABLE;
  // Why a memo file that cannot be read is no failure for a table that is
  // no Pelmora table: the table says so by itself, and that is the answer
  // (its header is checked alone).
  if (std::string memo_why; read_memo_open(path, &db, &memo_why) != 0 && layout_mismatch(db.table).empty()) {
    *why = memo_why;
    return CHECK_UNREADABLE;
  }
  const int status = check_open_database(db.table, &db.memo, report, why);
  if (status == CHECK_UNREADABLE) *why = std::string("a read of ") + path + " or its memo file failed";
  return status;
}

int check_open_database(const DbReadTable& table, DbReadMemo* memo, CheckReport* report, std::string* why) {
  *report = CheckReport{};
  Checker c{};
  c.report = report;
  c.table = table;
  c.memo = std::move(*memo);
  report->not_pelmora = layout_mismatch(c.table);
  const bool ok = run_checks(&c);
  *memo = std::move(c.memo);
  if (!ok) {
    *why = "a read of the table or its memo file failed";
    return CHECK_UNREADABLE;
  }
  return status_of(*report);
}

/*
 * Works out what a replacing import would lose and words it for the user, from two sides.
 * import_count_held scans the stored records once, and import_losses turns its totals into a line
 * for each column the input lacks altogether. import_count_left_out is given one input row with
 * the record it names and adds to a running tally, which import_left_out_losses words at the end.
 * The two wordings split on whether the input has the column, so no column is reported by both for
 * the same columns list.
 */
#include "pelmo/import/import_held.h"

#include <algorithm>

#include "db/memo.h"
#include "pelmo/record/read_table.h"
#include "host/file.h"
#include "pelmo/cli/done_line.h"

namespace {

constexpr int64_t BATCH = 1024;

// Spaces alone make a field blank: a zero byte or any other filler counts as content.
bool blank(const unsigned char* p, int width) {
  for (int i = 0; i < width; ++i)
    if (p[i] != ' ') return false;
  return true;
}

std::string records_word(int64_t n) { return done_count(n) + (n == 1 ? " record" : " records"); }

}  // namespace

// Record numbers run from LAYOUT_FIRST_FILE_RECORD to count, both included. With a first of 3 and
// a count of 1500, the batches are 3 to 1026 and then 1027 to 1500, where want is 474. On a false
// return, held keeps the partial counts.
bool import_count_held(DbTable* table, const char* memo_name, ImportHeld* held) {
  *held = ImportHeld{};
  int64_t count = db_reccount(table);
  ReadDb read;  // its memo file, closed on return
  DbReadMemo& memo = read.memo;
  // Why a memo file that cannot be read counts no text: the import that
  // follows reads nothing of it either, and the table's fields still count.
  const bool with_memo = dbt_open_read(memo_name, &memo) == DB_OK;
  std::vector<unsigned char> batch(static_cast<size_t>(BATCH) * LAYOUT_RECORD_LENGTH);
  bool ok = true;
  for (int64_t first = LAYOUT_FIRST_FILE_RECORD; first <= count && ok; first += BATCH) {
    const int64_t want = std::min(BATCH, count - first + 1);
    // A table cut short counts the whole records it holds.
    const long got = host_file_pread(db_fd(table), batch.data(), static_cast<long>(want * LAYOUT_RECORD_LENGTH),
                                     db_record_offset(table, first));
    if (got < 0) {
      ok = false;
      break;
    }
    const int64_t whole = got / LAYOUT_RECORD_LENGTH;
    // Lowering count also ends the outer loop: 10 whole records from 1027 make it 1036, and the
    // next first is 2051.
    if (whole < want) count = first + whole - 1;
    for (int64_t k = 0; k < whole; ++k) {
      const unsigned char* record = batch.data() + k * LAYOUT_RECORD_LENGTH;
      ++held->records;
      if (record[0] != ' ') ++held->marked;
      for (int f = 0; f < LAYOUT_SOURCELIST_FIELD; ++f) {
        const LayoutField& field = LAYOUT_FIELD_AT[f];
        // Byte 0 of a record is the deletion flag, so field offsets start one byte later.
        if (!blank(record + 1 + field.offset, field.width)) ++held->filled[f];
      }
      int64_t block = 0;
      // The continue skips just the text; the record, its mark and its fields are counted by now.
      if (!with_memo ||
          dbt_parse_pointer(record + 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset, &block) !=
              DBT_POINTER_BLOCK ||
          block >= memo.next_block)
        continue;
      const int64_t at = block * DBT_BLOCK;
      int64_t end = 0, data_end = 0;
      const int found = dbt_read_find_mark_before(&memo, at, memo.size, &end, &data_end);
      if (found == DB_ERR_IO) {
        // This break leaves the inner loop; the outer one stops because its condition tests ok.
        ok = false;
        break;
      }
      if (found != DB_OK) end = std::min(memo.size, data_end);
      // A text whose end lies at its start is empty and is not counted.
      if (end > at) {
        ++held->texts;
        held->text_bytes += end - at;
      }
    }
  }
  return ok;
}

std::vector<std::string> import_losses(const ImportHeld& held, const std::vector<int>& columns,
                                       const FieldNames& names) {
  std::vector<std::string> out;
  auto has = [&](int field) { return std::find(columns.begin(), columns.end(), field) != columns.end(); };
  if (!has(FIELD_NAME_DELETED) && held.marked > 0)
    out.push_back("the input has no deleted column: --replace would take the deletion mark off " +
                  records_word(held.marked));
  for (int f = 0; f < LAYOUT_SOURCELIST_FIELD; ++f) {
    if (has(f) || held.filled[f] == 0) continue;
    // The names are shifted by one against the field numbers: field 0 has its name at index 1.
    const std::string& name = names.column[1 + f];
    out.push_back("the input has no " + name + " column: --replace would blank " + name + " in " +
                  records_word(held.filled[f]));
  }
  if (!has(LAYOUT_SOURCELIST_FIELD) && held.texts > 0)
    out.push_back("the input has no memo column: --replace would erase " + done_count(held.texts) +
                  (held.texts == 1 ? " memo text (" : " memo texts (") + done_size(held.text_bytes) + ")");
  return out;
}

// A cell counts as given whatever its kind, so an explicit null is not something left out. The
// tally is added to, never reset here.
void import_count_left_out(const std::vector<int>& columns, const ImportRow& row, int64_t n,
                           const unsigned char* stored, int64_t text_length, ImportLeftOut* out) {
  // The slot after the last field stands for the deletion mark, as in ImportLeftOut.
  bool given[LAYOUT_FIELD_COUNT + 1] = {};
  for (int k = 0; k < row.count; ++k) {
    const int column = row.cells[static_cast<size_t>(k)].column;
    // A cell whose column lies beyond the mapping is passed over, which keeps the index below
    // within columns.
    if (column >= static_cast<int>(columns.size())) continue;
    const int field = columns[static_cast<size_t>(column)];
    if (field >= 0 && field < LAYOUT_FIELD_COUNT) given[field] = true;
    if (field == FIELD_NAME_DELETED) given[LAYOUT_FIELD_COUNT] = true;
  }
  auto count = [&](int at) {
    // The old count is tested, so rows 2, 5 and 9 in that order leave a count of 3 and a first row
    // of 2.
    if (out->rows[at]++ == 0) out->first_row[at] = n;
  };
  for (int f = 0; f < LAYOUT_SOURCELIST_FIELD; ++f) {
    const LayoutField& field = LAYOUT_FIELD_AT[f];
    if (!given[f] && !blank(stored + 1 + field.offset, field.width)) count(f);
  }
  // The record holds a pointer to the text rather than the text, so the caller's length decides.
  if (!given[LAYOUT_SOURCELIST_FIELD] && text_length > 0) {
    count(LAYOUT_SOURCELIST_FIELD);
    out->text_bytes += text_length;
  }
  if (!given[LAYOUT_FIELD_COUNT] && stored[0] != ' ') count(LAYOUT_FIELD_COUNT);
}

std::vector<std::string> import_left_out_losses(const ImportLeftOut& left, const std::vector<int>& columns,
                                                const FieldNames& names) {
  std::vector<std::string> out;
  auto has = [&](int field) { return std::find(columns.begin(), columns.end(), field) != columns.end(); };
  // Builds the front of a message up to "would "; the caller adds the verb and what is lost.
  // Called with a count above zero, so first_row is set.
  auto rows = [&](int at, const std::string& key) {
    const int64_t n = left.rows[at];
    return (n == 1 ? "row " + std::to_string(left.first_row[at]) + " names a record but has no " + key + " key"
                   : done_count(n) + " rows that name a record have no " + key + " key (the first row " +
                         std::to_string(left.first_row[at]) + ")") +
           ": --replace would ";
  };
  const int mark = LAYOUT_FIELD_COUNT;
  if (left.rows[mark] > 0 && has(FIELD_NAME_DELETED))
    out.push_back(rows(mark, "deleted") + "take the deletion mark off " + records_word(left.rows[mark]));
  for (int f = 0; f < LAYOUT_SOURCELIST_FIELD; ++f) {
    // Without the has test, a column missing from the whole input would be told here again, after
    // import_losses.
    if (left.rows[f] == 0 || !has(f)) continue;
    const std::string& name = names.column[1 + f];
    out.push_back(rows(f, name) + "blank " + name + " in " + records_word(left.rows[f]));
  }
  const int memo = LAYOUT_SOURCELIST_FIELD;
  if (left.rows[memo] > 0 && has(memo))
    out.push_back(rows(memo, "memo") + "erase " + done_count(left.rows[memo]) +
                  (left.rows[memo] == 1 ? " memo text (" : " memo texts (") + done_size(left.text_bytes) + ")");
  return out;
}

/*
 * Runs long jobs over many records in slices. A starter such as work_filter resets the Work and
 * sets its kind and inputs; work_step is then called until it returns true, its place kept in done
 * or next_rec between calls. Filter, count and sort share one pass in record order and make their
 * result in a closing step, while find walks the view in its own order. The view must stay the
 * same from start to end, since find and filter go back to its rows.
 */
#include "pelmo/browse/view/work.h"

#include <algorithm>

namespace {

constexpr int BATCH = 2048;

// Read recs into the batch buffer; false (with the failure set) when a
// record could not be read.
bool read_batch(Work* w, const BrowseSource* s, const int32_t* recs, int n, std::vector<unsigned char>* bytes) {
  bytes->resize(static_cast<size_t>(n) * LAYOUT_RECORD_LENGTH);
  if (source_read_many(s, recs, n, bytes->data())) return true;
  w->failure = "the table cannot be read";
  return false;
}

void start_over_view(Work* w, WorkKind kind, const BrowseView& v) {
  *w = Work{};
  w->kind = kind;
  // A copy, so that putting it in record order leaves the view's rows as they are.
  w->order = view_rows(v);
  // Why the look first: a view in record order (no sort) needs none.
  if (!std::is_sorted(w->order.begin(), w->order.end())) std::sort(w->order.begin(), w->order.end());
  w->total = static_cast<int64_t>(w->order.size());
}

bool step_base(Work* w, const BrowseSource* s, int64_t records) {
  std::vector<unsigned char> bytes;
  while (records > 0 && w->next_rec <= s->last) {
    // The least of a batch, what is left of the slice and what is left of the table: 4998 records
    // in one large slice go as 2048, 2048 and 902.
    const int n = static_cast<int>(std::min<int64_t>({BATCH, records, s->last - w->next_rec + 1}));
    bytes.resize(static_cast<size_t>(n) * LAYOUT_RECORD_LENGTH);
    // Fewer records than asked for counts as a failed read.
    if (db_read_records(&s->table, w->next_rec, n, bytes.data()) != n) {
      w->failure = "the table cannot be read";
      return true;
    }
    // The first byte of a record is its flag, '*' when marked. It is taken as the file has it,
    // since no pending changes are passed in here.
    for (int k = 0; k < n; ++k)
      if (w->with_marked || bytes[static_cast<size_t>(k) * LAYOUT_RECORD_LENGTH] != '*')
        w->rows.push_back(w->next_rec + k);
    w->next_rec += n;
    w->done += n;
    records -= n;
  }
  return w->next_rec > s->last;
}

bool step_find(Work* w, BrowseSource* s, const PendingEdits& p, const BrowseView& v, int64_t records) {
  const std::vector<int32_t>& rows = view_rows(v);
  const int64_t size = static_cast<int64_t>(rows.size());
  // Without this the % below would divide by zero; found stays -1.
  if (size == 0) return true;
  std::vector<int32_t> recs;
  std::vector<int64_t> positions;
  std::vector<unsigned char> bytes;
  while (records > 0 && w->done < w->total) {
    const int n = static_cast<int>(std::min<int64_t>({BATCH, records, w->total - w->done}));
    recs.resize(static_cast<size_t>(n));
    positions.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      const int64_t step = w->done + k + 1;
      // Steps run from 1 to total, so the last one lands on the starting position again. In C++ %
      // keeps the sign: with 10 rows, from 2 and step 5, going back gives -3, which the next line
      // makes 7.
      int64_t at = (w->backward ? w->from - step : w->from + step) % size;
      if (at < 0) at += size;
      positions[static_cast<size_t>(k)] = at;
      recs[static_cast<size_t>(k)] = rows[static_cast<size_t>(at)];
    }
    if (!read_batch(w, s, recs.data(), n, &bytes)) return true;
    for (int k = 0; k < n; ++k) {
      const int32_t rec = recs[static_cast<size_t>(k)];
      const PendingRecord* change = pending_find(p, rec);
      const unsigned char* shown = change ? change->now : bytes.data() + static_cast<size_t>(k) * LAYOUT_RECORD_LENGTH;
      const int got = query_test(w->query, s, change, shown);
      if (got < 0) {
        w->failure = "the memo file cannot be read";
        return true;
      }
      if (got > 0) {
        w->found = positions[static_cast<size_t>(k)];
        // Counts the records up to and including the match, not the whole batch.
        w->done += k + 1;
        return true;
      }
    }
    w->done += n;
    records -= n;
  }
  return w->done >= w->total;
}

// FILTER, COUNT and SORT: the view's records in record order, batch by
// batch, each looked at as it is to be.
bool step_over_order(Work* w, BrowseSource* s, const PendingEdits& p, int64_t records) {
  while (records > 0 && w->done < w->total) {
    const int n = static_cast<int>(std::min<int64_t>({BATCH, records, w->total - w->done}));
    const int32_t* recs = w->order.data() + w->done;
    // Why runs: the records are looked at where the read put them, with no
    // copy (a view of every record is 194 bytes a record read, no more).
    int taken = 0;
    RecordRun run;
    // taken may be less than n, and the rest is asked for on the next round. The loop moves on by
    // taken alone, so a read that succeeds must take at least one record.
    if (!source_read_run(s, recs, n, &taken, &run)) {
      w->failure = "the table cannot be read";
      return true;
    }
    // The bytes are found by record number and not by k: with run.first 100, record 103 lies three
    // records in, whether or not 101 and 102 were asked for.
    for (int k = 0; k < taken; ++k) {
      const int32_t rec = recs[k];
      const PendingRecord* change = pending_find(p, rec);
      const unsigned char* shown =
          change ? change->now : run.bytes + static_cast<size_t>(rec - run.first) * LAYOUT_RECORD_LENGTH;
      if (w->kind == WORK_FILTER) {
        const int got = query_test(w->query, s, change, shown);
        if (got < 0) {
          w->failure = "the memo file cannot be read";
          return true;
        }
        // One bit for each record number: record 130 is bit 2 of hits[2].
        if (got > 0) w->hits[static_cast<size_t>(rec) / 64] |= uint64_t{1} << (rec % 64);
      } else if (w->kind == WORK_COUNT) {
        counts_add(&w->counts, query_field_value(shown, w->field));
      } else {
        w->items.push_back(sort_item(rec, shown, w->field));
      }
    }
    w->done += taken;
    records -= taken;
  }
  return w->done >= w->total;
}

// What the work over the view's records makes of them once all are seen.
void finish_over_order(Work* w, BrowseSource* s, const PendingEdits& p, const BrowseView& v) {
  // Swapping with an empty vector frees the memory, which clear() need not do, before the result
  // is built.
  std::vector<int32_t>().swap(w->order);
  if (w->kind == WORK_FILTER) {
    // Going through the view's rows and not the record order keeps the rows in the view's order:
    // rows 9, 4, 7 with hits on 4 and 9 give 9, 4.
    for (int32_t rec : view_rows(v))
      if (w->hits[static_cast<size_t>(rec) / 64] >> (rec % 64) & 1) w->rows.push_back(rec);
    std::vector<uint64_t>().swap(w->hits);
  } else if (w->kind == WORK_COUNT) {
    counts_finish(&w->counts);
  } else if (w->kind == WORK_SORT) {
    // The whole ordering, with the reads for ties, happens inside this one call and is not cut
    // into slices.
    if (!sort_items(&w->items, w->field, w->descending, s, p)) {
      w->failure = "the table cannot be read";
      return;
    }
    w->rows.reserve(w->items.size());
    // The flags are masked off, leaving the record number.
    for (const SortItem& it : w->items) w->rows.push_back(static_cast<int32_t>(it.rec & SORT_REC));
    std::vector<SortItem>().swap(w->items);
  }
}

}  // namespace

void work_base(Work* w, const BrowseSource& s, bool with_marked) {
  *w = Work{};
  w->kind = WORK_BASE;
  w->with_marked = with_marked;
  w->next_rec = LAYOUT_FIRST_FILE_RECORD;
  // Both ends count, so first 3 and last 10 make 8. With no file records total is 0, and step_base
  // is over at its first call.
  w->total = s.last >= LAYOUT_FIRST_FILE_RECORD ? s.last - LAYOUT_FIRST_FILE_RECORD + 1 : 0;
}

void work_find(Work* w, const BrowseView& v, const BrowseQuery& q, bool backward) {
  *w = Work{};
  w->kind = WORK_FIND;
  w->query = q;
  w->from = v.cursor;
  w->backward = backward;
  w->total = view_size(v);  // every position, the cursor's own last
}

void work_filter(Work* w, const BrowseView& v, const BrowseQuery& q) {
  start_over_view(w, WORK_FILTER, v);
  w->query = q;
  const int32_t highest = w->order.empty() ? 0 : w->order.back();
  // The order is sorted, so its last record is the highest. The added word holds that record's
  // bit: 130 needs hits[0] to hits[2], three words.
  w->hits.assign(static_cast<size_t>(highest) / 64 + 1, 0);
}

void work_count(Work* w, const BrowseView& v, int field) {
  start_over_view(w, WORK_COUNT, v);
  w->field = field;
}

void work_sort(Work* w, const BrowseView& v, int field, bool descending) {
  start_over_view(w, WORK_SORT, v);
  w->field = field;
  w->descending = descending;
  w->items.reserve(w->order.size());
}

bool work_step(Work* w, BrowseSource* s, const PendingEdits& p, const BrowseView& v, int64_t records) {
  bool over = true;
  switch (w->kind) {
    case WORK_NONE: return true;
    case WORK_BASE: over = step_base(w, s, records); break;
    case WORK_FIND: over = step_find(w, s, p, v, records); break;
    case WORK_FILTER:
    case WORK_COUNT:
    case WORK_SORT:
      over = step_over_order(w, s, p, records);
      // over is also true after a failed read, and finishing then would make a result from only
      // part of the records. finish_over_order can itself set failure, so the caller has to look
      // at it before using the result.
      if (over && w->failure.empty()) finish_over_order(w, s, p, v);
      break;
  }
  return over;
}

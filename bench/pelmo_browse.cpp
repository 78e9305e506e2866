// pelmo browse on a large table, without a terminal: the browser's state
// driven by keys as the run loop drives it (work in slices of 30 ms, the
// screen drawn into its grid and rendered to the bytes a terminal would be
// sent after each), timing what a person waits for.  Prints, each against
// its target:
//   the first screen: open, the first slice of the view's base, drawn;
//   a page down, and a key in the edit line: drawn and rendered, median and
//     the slowest of many;
//   a filter of WORD over the fields (not the memo texts), and over the
//     fields and the memo texts, the median of five;
//   a sort on FILENAME and on FIELD_A, up; the counts of FIELD_A;
//   the peak memory against 64 MiB plus 16 bytes a record.
// Usage: bench_pelmo_browse DB.DBF WORD [cols rows]   (default 132 43)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "host/charset.h"
#include "pelmo/browse/draw/draw.h"
#include "pelmo/browse/browse.h"
#include "term/grid_render.h"

namespace {

constexpr double SLICE_SECONDS = 0.03;
constexpr int64_t SLICE_RECORDS = 8192;

struct Screen {
  TermGrid grid;
  TermGridShown shown;
  std::string out;
  size_t bytes = 0;
};

// Draw and render as the run loop does after a key or a slice.
void draw(BrowseState* st, Screen* s) {
  if (st->screen == ON_FORM) browse_form_memo(st);
  const DrawCursor at = browse_draw(&s->grid, *st, false);
  s->out.clear();
  term_grid_render(s->grid, TermGridCursor{at.shown, at.col, at.row}, &s->shown, &s->out);
  s->bytes += s->out.size();
}

// Run the work under way to its end as the loop does: slices, a draw after
// each 30 ms.  Returns the seconds it took.
double run_work(BrowseState* st, Screen* s) {
  const double start = bench_seconds();
  bool working = true;
  while (working) {
    const double until = bench_seconds() + SLICE_SECONDS;
    do {
      working = browse_work(st, SLICE_RECORDS);
    } while (working && bench_seconds() < until);
    draw(st, s);
  }
  return bench_seconds() - start;
}

double key(BrowseState* st, Screen* s, int k) {
  const double start = bench_seconds();
  browse_handle_key(st, k);
  draw(st, s);
  return bench_seconds() - start;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void row(const char* what, double value, double target, const char* unit) {
  std::printf("  %-52s %10.4f %-3s target <= %-8g %s\n", what, value, unit, target, value <= target ? "met" : "MISSED");
}

int filter_over(BrowseState* st, Screen* s, const std::string& word, QueryScope scope, double* seconds) {
  st->scope = scope;
  browse_handle_key(st, 'f');
  for (size_t i = 0; i < word.size();) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    const bool pair = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    browse_handle_key(st, pair ? (BK_DOUBLE | c << 8 | static_cast<unsigned char>(word[i + 1])) : c);
    i += pair ? 2 : 1;
  }
  const double start = bench_seconds();
  browse_handle_key(st, 13);
  run_work(st, s);
  *seconds = bench_seconds() - start;
  const int n = static_cast<int>(view_size(st->view));
  browse_handle_key(st, 27);  // the filter off again
  draw(st, s);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_pelmo_browse DB.DBF WORD [cols rows]\n");
    return 2;
  }
  std::string word;
  if (!utf8_to_sjis(argv[2], std::string(argv[2]).size(), &word)) return 2;  // WORD in UTF-8
  const int cols = argc > 4 ? std::atoi(argv[3]) : 132, rows = argc > 4 ? std::atoi(argv[4]) : 43;
  static BrowseState st;
  Screen s;
  std::string why;
  const double t0 = bench_seconds();
  if (browse_open(&st, argv[1], false, false, &why) != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], why.c_str());
    return 2;
  }
  st.colour = true;
  browse_resize(&st, cols, rows);
  {
    const double until = bench_seconds() + SLICE_SECONDS;
    while (browse_work(&st, SLICE_RECORDS) && bench_seconds() < until) {
    }
  }
  draw(&st, &s);
  const double first = bench_seconds() - t0;
  const double base = run_work(&st, &s) + first;
  const int64_t records = st.source.last - 2;
  std::printf("%s: %lld file records, %lld shown (not marked), screen %d x %d\n", argv[1],
              static_cast<long long>(records), static_cast<long long>(view_size(st.view)), cols, rows);

  std::vector<double> pages, edits;
  for (int i = 0; i < 300; ++i) pages.push_back(key(&st, &s, BK_PGDN));
  for (int i = 0; i < 4; ++i) key(&st, &s, BK_RIGHT);  // FIELD_A
  key(&st, &s, 'e');
  key(&st, &s, bk_ctrl('U'));
  for (int i = 0; i < 200; ++i) {
    edits.push_back(key(&st, &s, 'a' + i % 26));
    if (st.prompt.line.bytes.size() >= 28) key(&st, &s, bk_ctrl('U'));
  }
  key(&st, &s, 27);
  key(&st, &s, BK_HOME);

  // Each filter five times, the median (as the script takes pelmo search's).
  std::vector<double> field_runs(5), all_runs(5);
  int n_fields = 0, n_all = 0;
  for (int i = 0; i < 5; ++i) {
    n_fields = filter_over(&st, &s, word, QUERY_FIELDS, &field_runs[static_cast<size_t>(i)]);
    n_all = filter_over(&st, &s, word, QUERY_EVERYWHERE, &all_runs[static_cast<size_t>(i)]);
  }
  const double fields = median(field_runs), everywhere = median(all_runs);
  st.scope = QUERY_EVERYWHERE;

  for (int i = 0; i < 4; ++i) key(&st, &s, BK_LEFT);  // FILENAME
  double t = bench_seconds();
  key(&st, &s, '[');
  run_work(&st, &s);
  const double sort_name = bench_seconds() - t;
  for (int i = 0; i < 4; ++i) key(&st, &s, BK_RIGHT);  // FIELD_A
  t = bench_seconds();
  key(&st, &s, '[');
  run_work(&st, &s);
  const double sort_a = bench_seconds() - t;
  t = bench_seconds();
  key(&st, &s, 'F');
  run_work(&st, &s);
  const double counts = bench_seconds() - t;
  const size_t values = st.counts.entries.size();
  key(&st, &s, 27);

  const double peak = static_cast<double>(bench_peak_rss_kb()) / 1024.0;
  const double budget = 64.0 + 16.0 * static_cast<double>(records) / (1024.0 * 1024.0);
  std::printf(
      "  (the base of the view: %.3f s; the filters: %d and %d records; %zu values of FIELD_A; %zu bytes drawn)\n",
      base, n_fields, n_all, values, s.bytes);
  row("first screen (s)", first, 0.2, "s");
  row("page down, median (ms)", median(pages) * 1000, 16, "ms");
  row("page down, slowest (ms)", *std::max_element(pages.begin(), pages.end()) * 1000, 16, "ms");
  row("a key in the edit line, median (ms)", median(edits) * 1000, 16, "ms");
  row("a key in the edit line, slowest (ms)", *std::max_element(edits.begin(), edits.end()) * 1000, 16, "ms");
  std::printf("  filter of the word over the fields (s)                 %10.4f s\n", fields);
  std::printf("  filter of the word over the fields and memo texts (s)  %10.4f s\n", everywhere);
  row("sort on FILENAME, up (s)", sort_name, 1, "s");
  row("sort on FIELD_A, up (s)", sort_a, 1, "s");
  std::printf("  counts of FIELD_A (s)                                  %10.4f s\n", counts);
  row("peak memory (MiB, target 64 MiB + 16 B a record)", peak, budget, "MiB");
  std::printf("FILTER_FIELDS %.6f\nFILTER_ALL %.6f\n", fields, everywhere);
  return 0;
}

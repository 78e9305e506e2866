/*
 * Turns a scan's outcome into text for a person: a listing grouped by folder, and a summary of
 * counts in one line. The listing first gathers the four lists of the change into small entries of
 * key, kind and index, sorts those, then goes back to the change, the records and the walk for the
 * details. The keys are views, so the change and the records must stay as they are until the
 * listing is done.
 */
#include "pelmo/scan/scan_listing.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "db/layout.h"
#include "host/charset.h"
#include "host/path_parts.h"
#include "pelmo/cli/done_line.h"

namespace {

enum LineKind { LINE_ADD, LINE_UPDATE, LINE_GONE, LINE_REPEAT };

struct Line {
  std::string_view key;
  LineKind kind;
  size_t index;  // in added, updated, gone or repeated
};

std::string utf8_of(const char* sjis, size_t n) { return sjis_to_utf8(sjis, n); }

// The width is measured on the Shift-JIS bytes, before the conversion, because the field's 12
// bytes are counted there and the UTF-8 can be longer.
std::string name_of(const char name[12]) { return utf8_of(name, static_cast<size_t>(layout_trimmed_width(name, 12))); }

// The three status fields as a person reads them: size (without the spaces
// that align it), date, time.
std::string size_of(const char* status) {
  // The size takes the first 5 bytes, set to the right: "  12K" gives from 2 and leaves 3 bytes.
  // An all-blank field stops at 5 with nothing left to convert.
  int from = 0;
  while (from < 5 && status[from] == ' ') ++from;
  return utf8_of(status + from, static_cast<size_t>(layout_trimmed_width(status + from, 5 - from)));
}
// Bytes 5 to 12 are the date and 13 to 20 the time, so status must hold at least 21 bytes.
std::string date_of(const char* status) { return std::string(status + 5, 8); }
std::string time_of(const char* status) { return std::string(status + 13, 8); }

// Compares the fields as they are shown, and leaves out the equal ones: sizes "    3" and "    5"
// with the same date and time give just "size 3 → 5". Three equal fields give an empty string.
std::string changes(const char* was, const char* now) {
  std::string out;
  auto one = [&](const char* what, const std::string& a, const std::string& b) {
    if (a == b) return;
    // Why u8: plain literals are compiled to Shift-JIS, the listing is UTF-8.
    out += (out.empty() ? "" : ", ") + std::string(what) + " " + a + reinterpret_cast<const char*>(u8" \u2192 ") + b;
  };
  one("size", size_of(was), size_of(now));
  one("date", date_of(was), date_of(now));
  one("time", time_of(was), time_of(now));
  return out;
}

std::string plural(int64_t n, const char* one, const char* many) { return done_count(n) + " " + (n == 1 ? one : many); }

}  // namespace

void scan_list_change(const ScanWalk& walk, const std::vector<ScanRecord>& records, const ScanChange& change,
                      int64_t first_new, OutBuffer* out) {
  std::vector<Line> lines;
  lines.reserve(change.added.size() + change.updated.size() + change.gone.size() + change.repeated.size());
  for (size_t k = 0; k < change.added.size(); ++k) lines.push_back({change.added[k].key, LINE_ADD, k});
  for (size_t k = 0; k < change.updated.size(); ++k)
    lines.push_back({records[change.updated[k].record].key, LINE_UPDATE, k});
  for (size_t k = 0; k < change.gone.size(); ++k) lines.push_back({records[change.gone[k]].key, LINE_GONE, k});
  for (size_t k = 0; k < change.repeated.size(); ++k)
    lines.push_back({records[change.repeated[k]].key, LINE_REPEAT, k});
  // The folder is compared before the key because by key alone "/d/b/x" would fall between "/d/a"
  // and "/d/c", and the heading of /d would be written twice. Lines with equal keys keep the order
  // they were pushed in, so an update stands before a repeat of its path.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    const std::string_view fa = host_path_dir(a.key), fb = host_path_dir(b.key);
    if (fa != fb) return fa < fb;
    return a.key < b.key;
  });
  // The first record of each repeated path.
  std::unordered_map<std::string_view, size_t> first_of;
  // try_emplace keeps the first record of a key and ignores later ones. All records go in, so the
  // lookup of a repeated record's key below always finds an entry.
  if (!change.repeated.empty())
    for (size_t r = 0; r < records.size(); ++r) first_of.try_emplace(records[r].key, r);
  std::string_view folder;
  // Needed because folder starts empty: a first key whose folder part is empty would otherwise get
  // no heading.
  bool first = true;
  for (const Line& l : lines) {
    const std::string_view f = host_path_dir(l.key);
    if (first || f != folder) {
      out->bytes.append(f).append(":\n");
      folder = f;
      first = false;
    }
    switch (l.kind) {
      case LINE_ADD: {
        const ScanAdd& a = change.added[l.index];
        // The number comes from the place in change.added, not in the sorted listing: with
        // first_new 5001, index 1 is record 5002 wherever its line stands.
        out->bytes += "+ " + name_of(a.name) + "  " + size_of(a.status) + "  " + date_of(a.status) + "  record " +
                      std::to_string(first_new + static_cast<int64_t>(l.index));
        if (a.short_name) {
          const ScanFile& file = walk.files[a.file];
          out->bytes += "  (" + scan_shown(file.path.substr(file.name_at)) + ")";
        }
        break;
      }
      case LINE_UPDATE: {
        const ScanUpdate& u = change.updated[l.index];
        const ScanRecord& r = records[u.record];
        out->bytes +=
            "~ " + name_of(r.name) + "  " + changes(r.status, u.status) + "  record " + std::to_string(r.number);
        break;
      }
      case LINE_GONE: {
        const ScanRecord& r = records[change.gone[l.index]];
        out->bytes += "- " + name_of(r.name) + "  record " + std::to_string(r.number);
        break;
      }
      case LINE_REPEAT: {
        const ScanRecord& r = records[change.repeated[l.index]];
        const int32_t earlier = records[first_of.at(r.key)].number;
        out->bytes += "= " + name_of(r.name) + "  record " + std::to_string(r.number) + " repeats the path of record " +
                      std::to_string(earlier);
        break;
      }
    }
    out->bytes += "\n";
    out_maybe_flush(out);
  }
}

std::string scan_counts_line(const ScanWalk& walk, const ScanChange& change, bool dry_run, bool mark_missing) {
  const int64_t added = static_cast<int64_t>(change.added.size()),
                updated = static_cast<int64_t>(change.updated.size()), gone = static_cast<int64_t>(change.gone.size());
  std::string line = dry_run ? "dry run: " + done_count(added) + " to add, " + done_count(updated) + " to update, "
                             : done_count(added) + " added, " + done_count(updated) + " updated, ";
  line += done_count(gone) + " gone";
  if (mark_missing && gone > 0) line += dry_run ? " (to be marked deleted)" : " (marked deleted)";
  line += ", " + done_count(change.unchanged) + " unchanged";
  int64_t problems = static_cast<int64_t>(change.left_out.size());
  // A changing file was taken all the same, so it does not count as left out. One record in
  // left_out, a FIFO and a changing file make 2.
  for (const ScanReport& r : walk.reports) problems += r.problem == SCAN_CHANGING ? 0 : 1;
  // The remarks are gathered apart so that the semicolon appears only when there is one, and
  // commas only between them.
  std::string more;
  if (problems > 0) more += plural(problems, "entry left out", "entries left out");
  if (walk.links > 0)
    more += (more.empty() ? "" : ", ") + plural(walk.links, "symbolic link", "symbolic links") + " not followed";
  if (!change.repeated.empty())
    more += (more.empty() ? "" : ", ") +
            plural(static_cast<int64_t>(change.repeated.size()), "repeated record", "repeated records");
  if (!more.empty()) line += "; " + more;
  if (dry_run) line += "; nothing was written";
  return line;
}

/*
 * Matches the files of a walk with the records of a catalogue by path key and sorts the outcome
 * into the lists of a ScanChange. The pass over the files comes first: it marks the records it
 * finds, compares their status bytes, and works out a FILENAME for a file without a record. The
 * pass over the records then relies on those marks to tell which files are gone. The result holds
 * indices, so walk and records must not change while it is in use.
 */
#include "pelmo/scan/scan_compare.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "host/file_status.h"
#include "pelmo/scan/scan_path.h"
#include "pelmo/scan/short_name.h"

namespace {

// The status fields pelmo add writes for the file; false when its time has
// no local form.
bool status_of(const ScanFile& f, char out[FILE_STATUS_FIELDS_LENGTH]) {
  HostFileStatus st{};
  if (host_file_status_of(true, false, f.size, f.mtime_seconds, &st) != 0) return false;
  file_status_fields(st, out);
  return true;
}

// FILENAME for a new file, or false with *why.  A name that FILENAME would
// hold as another one (pelmo add refuses it alike) does not fit either: a
// record under it would name a file that is not there by that name.
bool name_of(const ScanFile& f, ScanLongNames names, int forms, ScanAdd* add, std::string* why) {
  const char* name = f.path.data() + f.name_at;
  const size_t n = f.path.size() - f.name_at;
  unsigned char image[LAYOUT_IMAGE_LENGTH];
  FieldValueError error;
  std::string stored;
  const bool put = file_record_put_name(name, n, image, &error, forms);
  if (put && file_record_name_comes_back(std::string(name, n), image, &stored)) {
    std::memcpy(add->name, image + LAYOUT_FIELD_AT[0].offset, sizeof add->name);
    add->short_name = false;
    return true;
  }
  if (names == SCAN_NAMES_SKIP) {
    *why = (put ? file_record_stored_as_words(stored) : file_record_name_words(std::string(name, n), error)) +
           "; left out (--long-names short gives it a short name)";
    return false;
  }
  // The copy below relies on a short name of at most 12 bytes; a shorter one keeps the spaces
  // after it, so 8 bytes are followed by 4 spaces.
  const std::string short_name = scan_short_name(name, n, forms);
  std::memset(add->name, ' ', sizeof add->name);
  std::memcpy(add->name, short_name.data(), short_name.size());
  add->short_name = true;
  return true;
}

}  // namespace

void scan_compare(const ScanWalk& walk, const std::vector<ScanRecord>& records, ScanLongNames names, ScanChange* out,
                  int forms) {
  *out = ScanChange{};
  // The views point into the keys of records, which must stay in place while the map is used.
  std::unordered_map<std::string_view, size_t> by_key;
  by_key.reserve(records.size());
  std::vector<bool> matched(records.size(), false), repeat(records.size(), false);
  for (size_t r = 0; r < records.size(); ++r) {
    // try_emplace keeps the entry already there: if records 12 and 40 name one path, 12 holds the
    // key and 40 is the repeat.
    if (!by_key.try_emplace(records[r].key, r).second) repeat[r] = true;
  }
  std::string key;
  for (size_t k = 0; k < walk.files.size(); ++k) {
    const ScanFile& f = walk.files[k];
    key.clear();
    scan_path_key(f.path.data(), f.path.size(), &key);
    char status[FILE_STATUS_FIELDS_LENGTH];
    if (!status_of(f, status)) {
      out->left_out.push_back({k, "its modification time has no form in local time; left out"});
      const auto it = by_key.find(key);
      // Without this mark the record would be listed as gone.
      if (it != by_key.end()) matched[it->second] = true;  // there, but not to be judged
      continue;
    }
    const auto it = by_key.find(key);
    if (it != by_key.end()) {
      const size_t r = it->second;
      matched[r] = true;
      if (std::memcmp(records[r].status, status, sizeof status) == 0) {
        ++out->unchanged;
      } else {
        ScanUpdate u{r, k, {}};
        std::memcpy(u.status, status, sizeof status);
        out->updated.push_back(u);
      }
      continue;
    }
    ScanAdd add{};
    std::string why;
    if (!name_of(f, names, forms, &add, &why)) {
      out->left_out.push_back({k, why});
      continue;
    }
    add.file = k;
    add.key = key;
    std::memcpy(add.status, status, sizeof status);
    out->added.push_back(std::move(add));
  }

  std::vector<std::string> unknown;
  for (const std::string& path : walk.unknown) {
    std::string u;
    scan_path_key(path.data(), path.size(), &u);
    unknown.push_back(std::move(u));
  }
  for (size_t r = 0; r < records.size(); ++r) {
    // A repeat is not marked itself, so the mark of the key's first holder decides. When the file
    // is missing, a repeat is treated as gone like the first.
    const size_t first = by_key.find(records[r].key)->second;
    if (matched[first]) {
      if (repeat[r]) out->repeated.push_back(r);
      continue;
    }
    bool hidden = false;
    for (const std::string& u : unknown)
      hidden = hidden || records[r].key == u || scan_path_under(records[r].key, u, true);
    // Such a record goes into no list and no count.
    if (hidden) continue;
    if (records[r].marked) {
      ++out->gone_marked;
    } else {
      out->gone.push_back(r);
    }
  }
}

/*
 * Builds a comparison key for a record and gathers the records whose keys are equal. dups_key_of
 * makes the key from a path or from trimmed fields, and dups_group then takes record numbers and
 * keys as parallel lists. An empty key means no part in any group.
 */
#include "pelmo/scan/dups.h"

#include <string_view>
#include <unordered_map>

#include "db/layout.h"

namespace {

std::string_view trimmed(const unsigned char* image, int field) {
  const LayoutField& f = LAYOUT_FIELD_AT[field];
  const char* s = reinterpret_cast<const char*>(image) + f.offset;
  int from = 0, to = f.width;
  while (from < to && s[from] == ' ') ++from;
  while (to > from && s[to - 1] == ' ') --to;
  return std::string_view(s + from, static_cast<size_t>(to - from));
}

}  // namespace

bool dups_key_of(const unsigned char* record, const std::string& path, DupsKey key, std::string* out) {
  out->clear();
  if (record[0] != ' ') return false;
  const unsigned char* image = record + 1;
  if (key == DUPS_BY_PATH) {
    if (path.empty()) return false;
    *out = path;
    return true;
  }
  const std::string_view name = trimmed(image, 0);
  if (name.empty()) return false;
  // Each part after its length, so that "AB" + "C" and "A" + "BC" differ.
  auto part = [&](std::string_view v) { out->append(1, static_cast<char>(v.size())).append(v); };
  // The name is not blank here, so a key that is returned is never empty.
  part(name);
  if (key == DUPS_BY_NAME_SIZE || key == DUPS_BY_NAME_SIZE_DATE) part(trimmed(image, 1));
  if (key == DUPS_BY_NAME_SIZE_DATE) part(trimmed(image, 2));
  return true;
}

DupsGroups dups_group(const std::vector<int32_t>& numbers, const std::vector<std::string>& keys) {
  // The map's views point into keys, which must stay unchanged while it lives; the result holds
  // numbers only.
  std::unordered_map<std::string_view, size_t> group_of;
  std::vector<std::vector<int32_t>> all;
  for (size_t k = 0; k < numbers.size(); ++k) {
    if (keys[k].empty()) continue;
    const auto [it, fresh] = group_of.try_emplace(keys[k], all.size());
    if (fresh) all.emplace_back();
    all[it->second].push_back(numbers[k]);
  }
  DupsGroups out;
  // Groups were added at their first record, so this order is kept.
  for (std::vector<int32_t>& g : all)
    if (g.size() > 1) out.groups.push_back(std::move(g));
  return out;
}

#include "convert/export_line.h"

#include <cstring>

#include "console/sjis.h"

namespace {

struct ExportField {
  int offset;
  int width;
};

// FILENAME, FILESIZE, FILEDATE, FILETIME, FIELD_A .. FIELD_E; SOURCELIST (the
// memo block number at 183) is not exported.
constexpr ExportField EXPORT_FIELDS[CVT_FIELD_COUNT] = {
    {0, 12}, {12, 5}, {17, 8}, {25, 8}, {33, 30}, {63, 30}, {93, 30}, {123, 30}, {153, 30},
};

constexpr int width_sum() {
  int sum = 0;
  for (const ExportField& f : EXPORT_FIELDS) sum += f.width;
  return sum;
}
static_assert(width_sum() == CVT_SDF_LINE, "the nine fields fill a 183-character line");

struct ModeWord {
  const char* word;
  int mode;
};

constexpr ModeWord MODE_WORDS[] = {
    {"SDF", CVT_MODE_SDF},           {"sdf", CVT_MODE_SDF},
    {"BLANK", CVT_MODE_BLANK},       {"blank", CVT_MODE_BLANK},
    {"DELIMITED", CVT_MODE_DELIMITED}, {"delimited", CVT_MODE_DELIMITED},
};

}  // namespace

int cvt_select_mode(const char* option) {
  for (const ModeWord& m : MODE_WORDS)
    if (std::strcmp(option, m.word) == 0) return m.mode;
  return CVT_MODE_NONE;
}

int cvt_format_line(const char* record, int mode, char line[CVT_LINE_MAX + 1]) {
  char separator;
  switch (mode) {
    case CVT_MODE_SDF: separator = 0; break;
    case CVT_MODE_BLANK: separator = ' '; break;
    case CVT_MODE_DELIMITED: separator = ','; break;
    default: return -1;
  }
  int len = 0;
  for (int i = 0; i < CVT_FIELD_COUNT; ++i) {
    if (i > 0 && separator) line[len++] = separator;
    // Why: the field widths are far below the result buffers' limit, so
    // neither call can refuse; the cut copy lies in A, its trimmed copy in B.
    const char* cut = sj_mid(record, EXPORT_FIELDS[i].offset, EXPORT_FIELDS[i].width);
    const char* text = separator ? sj_rtrim(cut) : cut;
    size_t n = std::strlen(text);
    std::memcpy(line + len, text, n);
    len += static_cast<int>(n);
  }
  line[len] = '\0';
  return len;
}

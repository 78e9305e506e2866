#include "job_copy_compact_expect.h"

#include <cstdio>
#include <cstdlib>

#include "db/layout.h"
#include "db/memo.h"
#include "job_run_fixture.h"
#include "support/memo_bytes.h"

namespace {

constexpr size_t SOURCELIST_AT = 1 + 183;  // in a record with its flag

}  // namespace

int32_t sourcelist_of(const std::string& record) {
  return static_cast<int32_t>(std::strtol(record.substr(SOURCELIST_AT, 10).c_str(), nullptr, 10));
}

CopyExpected expect_copy(const std::string& table_bytes, const std::string& memo_bytes) {
  CopyExpected out;
  std::vector<std::string> source = file_records(table_bytes);
  if (source.empty()) return out;
  out.records.push_back(" " + source[0].substr(1));
  out.memo.assign(DBT_BLOCK, '\0');
  out.memo += '\x1A';
  int32_t next = 1;
  for (size_t i = 1; i < source.size(); ++i) {
    if (source[i][0] == '*') continue;
    std::string text = memo_text_at(memo_bytes, sourcelist_of(source[i]));
    // The text goes at the end; a store at the end is followed by one more 1Ah.
    out.memo.resize(static_cast<size_t>(next) * DBT_BLOCK, '\0');
    out.memo += text;
    out.memo += '\x1A';
    char block[11];
    std::snprintf(block, sizeof block, "%10d", next);
    std::string record = " " + source[i].substr(1);
    record.replace(SOURCELIST_AT, 10, block);
    out.records.push_back(record);
    out.blocks.push_back(next);
    out.work_file = text;
    next += static_cast<int32_t>(text.size() / DBT_BLOCK) + 1;
  }
  for (int b = 0; b < 4; ++b) out.memo[b] = static_cast<char>(next >> (8 * b) & 0xFF);
  return out;
}

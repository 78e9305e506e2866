// The import's writer: records and memo texts in the bytes one append at a
// time with the engine gives, block numbers as "%10ld" writes them.
#include <gtest/gtest.h>

#include <string>

#include "db/layout.h"
#include "host/file.h"
#include "pelmo/import/import_write.h"
#include "support/file_bytes.h"
#include "support/show_bytes.h"
#include "support/temp_dir.h"

namespace {

constexpr size_t SOURCELIST_AT = 1 + LAYOUT_FIELD_AT[LAYOUT_SOURCELIST_FIELD].offset;

TEST(ImportWriter, WritesTextsFromTheirBlocksAndNamesThemAsTheLayoutDoes) {
  for (int32_t first : {1, 9, 10, 12345, 999999999, 2147480000}) {
    SCOPED_TRACE(first);
    TempDir dir;
    const std::string table = dir.file("T.DBF"), memo = dir.file("T.DBT");
    const int tfd = host_file_create(table.c_str()), mfd = host_file_create(memo.c_str());
    ASSERT_GE(tfd, 0);
    ASSERT_GE(mfd, 0);
    const int64_t memo_at = static_cast<int64_t>(first) * 512;
    const bool sparse = memo_at > (int64_t{1} << 20);
    ImportWriter w;
    // Far blocks: a small file that starts at block 0, the offsets checked
    // through the SOURCELIST values alone.
    import_writer_begin(&w, tfd, 0, mfd, first);
    if (sparse) w.memo_from = 0;
    unsigned char record[LAYOUT_RECORD_LENGTH];
    std::fill(record, record + sizeof record, ' ');
    const std::string short_text = "abc", long_text = std::string(511, 'x'), last = std::string(600, 'y');
    ASSERT_TRUE(import_writer_add(&w, record, short_text.data(), short_text.size(), true));
    ASSERT_TRUE(import_writer_add(&w, record, nullptr, 0, false));
    ASSERT_TRUE(import_writer_add(&w, record, long_text.data(), long_text.size(), true));
    ASSERT_TRUE(import_writer_add(&w, record, last.data(), last.size(), true));
    ASSERT_TRUE(import_writer_finish(&w));
    host_file_close(tfd);
    host_file_close(mfd);
    const std::string t = read_file_bytes(table);
    ASSERT_EQ(t.size(), 4u * LAYOUT_RECORD_LENGTH + 1);
    EXPECT_EQ(t.back(), '\x1A');
    const int32_t blocks[] = {first, 0, first + 1, first + 2};  // 511 bytes and their 1Ah fill one block
    for (int k = 0; k < 4; ++k) {
      char want[11] = "          ";
      if (blocks[k] != 0) layout_format_block(want, blocks[k]);
      EXPECT_EQ(t.substr(static_cast<size_t>(k) * LAYOUT_RECORD_LENGTH + SOURCELIST_AT, 10), std::string(want, 10))
          << k;
    }
    EXPECT_EQ(w.next_block, first + 4);  // 600 bytes take two
    const std::string m = read_file_bytes(memo);
    const size_t base = sparse ? 0 : static_cast<size_t>(memo_at);
    std::string want = short_text + "\x1A\x1A" + std::string(512 - 5, '\0') + long_text + "\x1A" + last + "\x1A\x1A";
    ASSERT_EQ(m.size(), base + want.size());
    EXPECT_EQ(show(m.substr(base)), show(want));
  }
}

}  // namespace

// The header and descriptor codec against hand-written bytes, and the engine's
// new tables read back through it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/header.h"
#include "db/table.h"
#include "db/table_fixture.h"

namespace {

std::string bytes_of(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST(HeaderCodec, HeaderBytesAndTheirNumbers) {
  const std::string expected = std::string("\x83\x7A\x0C\x1F", 4) + std::string("\xFF\xFF\xFF\xFF", 4) +
                               std::string("\x61\x01\xC2\x00", 4) + std::string(20, 'x');
  unsigned char area[DB_HEADER_SIZE];
  std::memset(area, 'x', sizeof area);  // bytes 12 to 31 must stay as they are
  DbHeader h{};
  h.version = 0x83;
  h.update_yy = 122;
  h.update_mm = 12;
  h.update_dd = 31;
  h.record_count = 0xFFFFFFFFu;
  h.header_length = 353;
  h.record_length = 194;
  db_header_encode(h, area);
  EXPECT_EQ(bytes_of(area, sizeof area), expected);

  const DbHeader back = db_header_decode(area);
  EXPECT_EQ(back.version, 0x83);
  EXPECT_EQ(back.update_yy, 122);
  EXPECT_EQ(back.update_mm, 12);
  EXPECT_EQ(back.update_dd, 31);
  EXPECT_EQ(back.record_count, 0xFFFFFFFFu);
  EXPECT_EQ(back.header_length, 353);
  EXPECT_EQ(back.record_length, 194);

  db_header_set_date(&h, 20261231);
  EXPECT_EQ(h.update_yy, 26);
  EXPECT_EQ(h.update_mm, 12);
  EXPECT_EQ(h.update_dd, 31);
  EXPECT_EQ(db_header_length_for(10), 353);
  EXPECT_EQ(db_header_length_for(1), 65);
}

TEST(HeaderCodec, DescriptorBytesAndBack) {
  struct Case {
    const char* what;
    FieldSpec f;
    std::string name_bytes;  // bytes 0 to 10 of the descriptor
  };
  FieldSpec eleven = field("X", 'C', 10);
  std::memcpy(eleven.name, "ABCDEFGHIJK", 11);  // no NUL within the 11 bytes
  const std::vector<Case> cases = {
      {"a short name is NUL-padded", field("NAME", 'C', 40), std::string("NAME") + std::string(7, '\0')},
      {"eleven bytes without a NUL", eleven, "ABCDEFGHIJK"},
      {"decimals", field("PRICE", 'N', 12, 2), std::string("PRICE") + std::string(6, '\0')},
      {"a length above 127", field("WIDE", 'C', 254), std::string("WIDE") + std::string(7, '\0')},
  };
  for (const Case& c : cases) {
    unsigned char d[DB_DESCRIPTOR_SIZE];
    std::memset(d, 'x', sizeof d);  // every byte is written
    db_descriptor_encode(c.f, d);
    std::string expected = c.name_bytes + std::string(1, c.f.type) + std::string(4, '\0') +
                           std::string(1, static_cast<char>(c.f.length)) +
                           std::string(1, static_cast<char>(c.f.decimals)) + std::string(14, '\0');
    EXPECT_EQ(bytes_of(d, sizeof d), expected) << c.what;
    const FieldSpec back = db_descriptor_decode(d);
    EXPECT_EQ(std::string(back.name, sizeof back.name), c.name_bytes) << c.what;
    EXPECT_EQ(back.type, c.f.type) << c.what;
    EXPECT_EQ(back.length, c.f.length) << c.what;
    EXPECT_EQ(back.decimals, c.f.decimals) << c.what;
  }
}

TEST(HeaderCodec, DescriptorCountEndsAtTheFirstSlotStartingWith0Dh) {
  struct Case {
    const char* what;
    int end_slot;  // the slot that starts with 0Dh, -1 for none
    long n;        // bytes given
    int expected;
  };
  const std::vector<Case> cases = {
      {"no fields", 0, 33, 0},
      {"three fields", 3, 32 + 3 * 32 + 1, 3},
      {"the 0Dh beyond the bytes given", 3, 32 + 3 * 32, -1},
      {"no 0Dh at all", -1, 32 + 8 * 32, -1},
      {"only the header", 0, 32, -1},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> area(32 + 8 * 32 + 1, 'A');
    // A 0Dh inside a descriptor (not where a slot starts) ends nothing.
    area[32 + 5] = DB_HEADER_END;
    if (c.end_slot >= 0) area[static_cast<size_t>(32 + 32 * c.end_slot)] = DB_HEADER_END;
    EXPECT_EQ(db_descriptor_count(area.data(), c.n), c.expected) << c.what;
  }
}

TEST(HeaderCodec, TheEnginesNewTableDecodesToItsFieldList) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  const std::vector<FieldSpec> fields = {field("NAME", 'C', 20), field("WHEN", 'D', 3), field("NOTE", 'M', 1),
                                         field("PRICE", 'N', 9, 2)};
  ASSERT_EQ(db_create(path.c_str(), static_cast<int>(fields.size()), fields.data()), DB_OK);
  const std::string file = read_file_bytes(path);
  ASSERT_EQ(file.size(), static_cast<size_t>(db_header_length_for(4) + 1));
  const unsigned char* p = reinterpret_cast<const unsigned char*>(file.data());
  const DbHeader h = db_header_decode(p);
  EXPECT_EQ(h.version, DB_VERSION_MEMO);
  EXPECT_EQ(h.record_count, 0u);
  EXPECT_EQ(h.header_length, db_header_length_for(4));
  EXPECT_EQ(h.record_length, 20 + 8 + 10 + 9 + 1);
  EXPECT_EQ(bytes_of(p + 1, 3), today_bytes());
  ASSERT_EQ(db_descriptor_count(p, static_cast<long>(file.size())), 4);
  const int lengths[] = {20, 8, 10, 9};  // the lengths the types impose
  for (int i = 0; i < 4; ++i) {
    const FieldSpec d = db_descriptor_decode(p + DB_HEADER_SIZE + DB_DESCRIPTOR_SIZE * i);
    EXPECT_EQ(std::string(d.name), fields[static_cast<size_t>(i)].name) << i;
    EXPECT_EQ(d.type, fields[static_cast<size_t>(i)].type) << i;
    EXPECT_EQ(d.length, lengths[i]) << i;
  }
}

}  // namespace

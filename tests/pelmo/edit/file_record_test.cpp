// The status fields of a file's record: the form pelmo add writes, which
// pelmo-sample writes too (a size right-aligned as a number), and the test
// of a value for that form that an import warns by.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/file_status.h"
#include "pelmo/edit/file_record.h"
#include "tools/sample_db.h"

namespace {

// Gives the size, date and time fields as one string of 5, 8 and 8 bytes, taken by length and not
// by a terminator. The status is checked with EXPECT because ASSERT cannot be used in a function
// that returns a value.
std::string status_of(int64_t size, int64_t mtime = 1700000000) {
  HostFileStatus st{};
  EXPECT_EQ(host_file_status_of(true, false, size, mtime, &st), 0);
  char out[FILE_STATUS_FIELDS_LENGTH];
  file_status_fields(st, out);
  return std::string(out, sizeof out);
}

bool in_form(int field, const std::string& value) {
  return file_status_value_in_form(field, value.data(), value.size());
}

// Sizes round up to the next whole unit: 1264641 is one byte more than 1235 * 1024 and gives
// 1236K. A unit is passed over when its number is too wide: 10485760001 would be 10001M, six
// characters for five columns, so it becomes 10G.
TEST(FileRecordTest, TheSizeStandsRightAlignedAsANumberAndEveryFieldAddWritesIsInItsForm) {
  const struct {
    int64_t size;
    const char* stored;
  } sizes[] = {{0, "    0"},       {7, "    7"},          {99999, "99999"},      {100000, "  98K"},
               {1264641, "1236K"}, {1000000000, " 954M"}, {10485760001, "  10G"}};
  for (const auto& c : sizes) EXPECT_EQ(status_of(c.size).substr(0, 5), c.stored) << c.size;
  // Sizes at every boundary of a unit, times across a day and the years.
  for (int64_t size : {int64_t{1}, int64_t{99998}, int64_t{102400}, int64_t{10239 * 1024}, int64_t{10240} * 1024 * 1024,
                       int64_t{9999} << 40, int64_t{1} << 62}) {
    // In UTC these are the epoch, the last second of 1999, a time in 2023 and the first second of
    // 2100, so the two-digit year wraps.
    for (int64_t mtime : {int64_t{0}, int64_t{946684799}, int64_t{1700000000}, int64_t{4102444800}}) {
      const std::string f = status_of(size, mtime);
      SCOPED_TRACE(f);
      EXPECT_TRUE(in_form(1, f.substr(0, 5)) && in_form(2, f.substr(5, 8)) && in_form(3, f.substr(13, 8)));
      // The form test also accepts "120  " and a blank field, so the last size column is looked at
      // separately.
      EXPECT_NE(f[4], ' ') << "right-aligned";
    }
  }
}

TEST(FileRecordTest, PelmoSampleWritesTheStatusFieldsAsPelmoAddDoes) {
  SampleRecord r;
  for (int32_t index = 0; index < 2000; ++index) {
    // The same record is filled anew for each index.
    sample_generate_record(index, 0, SAMPLE_MEMO_SHORT, 1, &r);
    const std::string& size = r.fields[1];
    ASSERT_EQ(size.size(), 5u);
    // The sample's text is read back as a byte count and formatted again: "  534" gives 534, then
    // "  534". This holds for plain digits alone, as stoll would stop at a K and throw on a blank
    // field.
    const std::string added = status_of(std::stoll(size));
    EXPECT_EQ(size, added.substr(0, 5)) << index;
    // Date and time are tested for form only, as there is no file time to compare them with.
    EXPECT_TRUE(in_form(2, r.fields[2]) && in_form(3, r.fields[3])) << r.fields[2] << " " << r.fields[3];
  }
}

TEST(FileRecordTest, AValueOutOfTheFormIsTold) {
  // Spaces around a value are allowed, those inside are not. A size takes no leading zeros and no
  // zero before a unit, and 12345K is too wide. Months and hours are held to their ranges: 13 and
  // 24 fail.
  const struct {
    int field;
    const char* value;
    bool in_form;
  } cases[] = {
      {1, "", true},          {1, "     ", true},      {1, "0", true},         {1, "  120", true},
      {1, "120  ", true},     {1, "1234K", true},      {1, "954M", true},      {1, "10G", true},
      {1, "2T", true},        {1, "00042", false},     {1, "1,234", false},    {1, "1.2K", false},
      {1, "12 K", false},     {1, "12k", false},       {1, "K", false},        {1, "12345K", false},
      {1, "0K", false},       {1, "-5", false},        {1, "1 2", false},      {1, "\x82\x50", false},
      {2, "93-01-02", true},  {2, " 93-01-02 ", true}, {2, "00-12-31", true},  {2, "93-13-02", false},
      {2, "93-00-02", false}, {2, "93-01-32", false},  {2, "93/01/02", false}, {2, "1993-01-02", false},
      {2, "93-1-2", false},   {2, "01/02/93", false},  {3, "00:00:00", true},  {3, "23:59:59", true},
      {3, "24:00:00", false}, {3, "12:60:00", false},  {3, "9:05", false},     {3, "09:05:00 PM", false},
      {3, "09.05.00", false},
  };
  for (const auto& c : cases) EXPECT_EQ(in_form(c.field, c.value), c.in_form) << c.field << " \"" << c.value << "\"";
  for (int field : {1, 2, 3}) EXPECT_NE(std::strlen(file_status_form_name(field)), 0u);
}

}  // namespace

// Column names to fields: the fixed names, the captions of record 1 as the
// export names them, and the names suggested for one that names nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/layout.h"
#include "pelmo/record/field_name.h"

namespace {

std::string utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// A record 1 image with these Shift-JIS captions (literals compile to
// Shift-JIS), each padded to 30 bytes.
std::string caption_image(const char* const captions[5]) {
  std::string image(LAYOUT_IMAGE_LENGTH, ' ');
  for (int i = 0; i < 5; ++i) {
    const LayoutField& f = LAYOUT_FIELD_AT[LAYOUT_FIRST_CAPTION_FIELD + i];
    image.replace(static_cast<size_t>(f.offset), std::strlen(captions[i]), captions[i]);
  }
  return image;
}

TEST(FieldName, FindsFixedNamesCaptionsAndFieldNames) {
  const char* const captions[5] = {"  分類", "   ", "分類", "FILENAME", "メモ欄　"};
  const std::string image = caption_image(captions);
  const FieldNames names = field_names_of(reinterpret_cast<const unsigned char*>(image.data()));
  const struct {
    std::string name;
    int field;
  } cases[] = {
      {"FILENAME", 0},
      {"filesize", 1},
      {" FileDate ", 2},
      {"FILETIME", 3},
      {utf8(u8"分類"), 4},     // trimmed caption of FIELD_A
      {utf8(u8"　分類 "), 4},  // spaces and ideographic spaces around it
      {"FIELD_A", 4},
      {"FIELD_B", 5},  // blank caption
      {"FIELD_C", 6},  // its caption repeats FIELD_A's
      {"FIELD_D", 7},  // its caption is a fixed name
      {utf8(u8"メモ欄"), 8},
      {"field_e", 8},
      {"memo", LAYOUT_SOURCELIST_FIELD},
      {"SOURCELIST", LAYOUT_SOURCELIST_FIELD},
      {"deleted", FIELD_NAME_DELETED},
      {"record", FIELD_NAME_RECORD},
      {"", FIELD_NAME_UNKNOWN},
      {"FILENAMES", FIELD_NAME_UNKNOWN},
      {utf8(u8"分類2"), FIELD_NAME_UNKNOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(field_name_find(names, c.name), c.field);
  }
}

TEST(FieldName, WithoutACaptionRecordTheFreeFieldsAreFieldAToE) {
  const FieldNames names = field_names_of(nullptr);
  EXPECT_EQ(field_name_find(names, "FIELD_C"), 6);
  EXPECT_EQ(names.column[5], "FIELD_A");
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& n : v) s += (s.empty() ? "" : ",") + n;
  return s;
}

TEST(FieldName, SuggestsTheCloseNamesOrElseEveryColumn) {
  const char* const captions[5] = {"分類", "作者", "", "", ""};
  const std::string image = caption_image(captions);
  const FieldNames names = field_names_of(reinterpret_cast<const unsigned char*>(image.data()));
  EXPECT_EQ(joined(field_name_suggestions(names, "FILENAM")), "FILENAME");
  EXPECT_EQ(joined(field_name_suggestions(names, "filedat")), "FILEDATE");
  EXPECT_EQ(joined(field_name_suggestions(names, utf8(u8"分額"))), utf8(u8"分類"));
  EXPECT_EQ(joined(field_name_suggestions(names, "FIELD_F")), "FIELD_A,FIELD_B,FIELD_C,FIELD_D,FIELD_E");
  EXPECT_EQ(joined(field_name_suggestions(names, "zzzzzzzzzz")),
            utf8(u8"deleted,FILENAME,FILESIZE,FILEDATE,FILETIME,分類,作者,FIELD_C,FIELD_D,FIELD_E,memo"));
}

}  // namespace

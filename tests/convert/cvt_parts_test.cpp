// The converter's pieces on their own: option words, the output stream's
// text mode and error indicator, and the bytes of the fixed texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/export_line.h"
#include "convert/out_stream.h"
#include "cvt_fixture.h"
#include "host/fault.h"
#include "support/temp_dir.h"

namespace {

TEST(CvtSelectMode, OnlyTheSixWordsExactly) {
  struct Case {
    const char* option;
    int mode;
  };
  const Case cases[] = {
      {"SDF", CVT_MODE_SDF},
      {"sdf", CVT_MODE_SDF},
      {"BLANK", CVT_MODE_BLANK},
      {"blank", CVT_MODE_BLANK},
      {"DELIMITED", CVT_MODE_DELIMITED},
      {"delimited", CVT_MODE_DELIMITED},
      {"Sdf", CVT_MODE_NONE},
      {"SDFX", CVT_MODE_NONE},
      {"XSDF", CVT_MODE_NONE},
      {"DEL", CVT_MODE_NONE},
      {"BLANKS", CVT_MODE_NONE},
      {"", CVT_MODE_NONE},
      {"SDF ", CVT_MODE_NONE},
  };
  for (const Case& c : cases) EXPECT_EQ(cvt_select_mode(c.option), c.mode) << "[" << c.option << "]";
}

struct StreamCase {
  const char* what;
  std::vector<std::string> writes;
  std::string file;
};

TEST(CvtPlainImage, AZeroByteOrALineFeedAmongTheLineBytes) {
  // A record image: text, and the memo block number after the line bytes.
  std::string image(LAYOUT_IMAGE_LENGTH, 'a');
  EXPECT_TRUE(cvt_plain_image(image.data()));
  for (char c : {'\0', '\n'}) {
    for (int at = 0; at < LAYOUT_IMAGE_LENGTH; ++at) {
      std::string marked = image;
      marked[static_cast<size_t>(at)] = c;
      // Bytes past the line (the memo block number) are not looked at.
      ASSERT_EQ(cvt_plain_image(marked.data()), at >= CVT_SDF_LINE) << static_cast<int>(c) << " at " << at;
    }
  }
}

TEST(OutStream, LineFeedsBecomeCrLfAcrossTheBuffer) {
  const std::string big(OUT_STREAM_BUFFER - 1, 'x');
  const std::string huge(OUT_STREAM_BUFFER * 2 + 7, 'y');
  const StreamCase cases[] = {
      {"plain", {"abc"}, "abc"},
      {"line feeds", {"a\nb\n", "\n"}, "a\r\nb\r\n\r\n"},
      {"CR stays alone", {"a\rb"}, "a\rb"},
      {"LF at the buffer's last byte", {big, "\nz"}, big + "\r\nz"},
      {"longer than the buffer", {huge, "\n"}, huge + "\r\n"},
      {"end mark", {"l\n", "\x1a"}, "l\r\n\x1a"},
  };
  for (const StreamCase& c : cases) {
    TempDir dir;
    OutStream* s = new OutStream;
    ASSERT_EQ(out_create_new(s, dir.file("o").c_str()), 0) << c.what;
    for (const auto& w : c.writes) out_write(s, w.data(), w.size());
    EXPECT_EQ(out_close(s), 0) << c.what;
    EXPECT_EQ(read_file_bytes(dir.file("o")), c.file) << c.what;
    delete s;
  }
}

TEST(OutStream, RefusesAnExistingFile) {
  TempDir dir;
  write_file_bytes(dir.file("o"), "old");
  OutStream* s = new OutStream;
  EXPECT_EQ(out_create_new(s, dir.file("o").c_str()), -1);
  EXPECT_EQ(read_file_bytes(dir.file("o")), "old");
  delete s;
}

TEST(OutStream, ErrorIndicatorStaysAndLaterBytesAreDropped) {
  TempDir dir;
  fault_reset();
  OutStream* s = new OutStream;
  ASSERT_EQ(out_create_new(s, dir.file("o").c_str()), 0);
  out_write(s, "first", 5);
  fault_arm(FAULT_WRITE, 1);
  EXPECT_EQ(out_flush(s), -1);
  EXPECT_EQ(out_error(s), 1);
  out_write(s, "second", 6);
  EXPECT_EQ(out_flush(s), -1);
  EXPECT_EQ(out_close(s), -1);
  EXPECT_EQ(read_file_bytes(dir.file("o")), "");
  fault_reset();
  delete s;
}

TEST(CvtTexts, UsageBytesArePinned) {
  const std::string u = usage_text();
  // Eleven spaces, the word in a ten-character column, three half-width
  // middle dots (A5h) and a space.
  const std::string sdf = std::string(11, ' ') + "SDF       \xA5\xA5\xA5 ";
  const std::string delimited = std::string(11, ' ') + "DELIMITED \xA5\xA5\xA5 ";
  EXPECT_NE(u.find("\r\n" + sdf), std::string::npos);
  EXPECT_NE(u.find("\r\n" + delimited), std::string::npos);
  // Full-width colon, one space, two spaces around the table word, two
  // ideographic spaces before the option word.
  EXPECT_NE(u.find("\x81\x46 PELMOTXT  "), std::string::npos);
  EXPECT_NE(u.find(".DBF  "), std::string::npos);
  EXPECT_NE(u.find("\x81\x40\x81\x40\x83I"), std::string::npos);

  CvtOutcome r = run_cvt({});
  ASSERT_GE(r.error.size(), u.size());
  EXPECT_EQ(r.error.substr(r.error.size() - u.size()), u);
}

}  // namespace

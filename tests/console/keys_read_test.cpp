#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "console/screen.h"
#include "support/key_script.h"
#include "support/screen_text.h"

namespace {

class KeysRead : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_restore();
    scr_clear();
  }
  void TearDown() override {
    keys_restore();
    EXPECT_EQ(kbd_script_left(), 0) << "keys of the script were not read";
  }
};

TEST_F(KeysRead, SpecialKeyWithTheKeyModeOnAndOff) {
  KeyScript().key(KEY_DOWN).key(KEY_DOWN).use();
  keys_take();
  EXPECT_EQ(kbd_getkey(), KEY_DOWN);
  keys_restore();
  // The terminal's own bytes of the key, one code per call.
  EXPECT_EQ(kbd_getkey(), 27);
  EXPECT_EQ(kbd_getkey(), '[');
  EXPECT_EQ(kbd_getkey(), 'B');
}

TEST_F(KeysRead, DoubleByteCharacterIsOneCode) {
  KeyScript().text(u8"亜").text(u8"亜").use();
  EXPECT_EQ(kbd_getkey(), -30561);  // 889Fh as a signed 16-bit number
  keys_take();
  EXPECT_EQ(kbd_getkey(), -30561);
}

TEST_F(KeysRead, ByteSevenFThenAByte) {
  KeyScript().key(0x7F).key(0x41).key(0x7F).key(0x41).use();
  keys_take();
  EXPECT_EQ(kbd_getkey(), -65);
  keys_restore();
  EXPECT_EQ(kbd_getkey(), 127);
  EXPECT_EQ(kbd_getkey(), 65);
}

TEST_F(KeysRead, ConsoleBytesOfKeys) {
  KeyScript().text(u8"aｱ漢").key(KEY_F1).use();
  const int expected[] = {'a', 0xB1, 0x8A, 0xBF, 0x1B, 'O', 'P'};
  for (int b : expected) EXPECT_EQ(kbd_read_byte(), b);
}

TEST_F(KeysRead, BiosPath) {
  KeyScript().key(KEY_DOWN).key(KEY_F1 - 9).text(u8"a漢").key(KEY_CR).key(-0x1A).use();
  EXPECT_EQ(kbd_getkey_bios(), KEY_DOWN);
  EXPECT_EQ(kbd_getkey_bios(), -0x6B);  // f10, with the key mode off
  EXPECT_EQ(kbd_getkey_bios(), 'a');
  EXPECT_EQ(kbd_getkey_bios(), static_cast<int16_t>(0x8ABF));
  EXPECT_EQ(kbd_getkey_bios(), 13);
  EXPECT_EQ(kbd_getkey_bios(), 0);  // scan code 1Ah without a character
}

TEST_F(KeysRead, BiosPathTakesPendingBytesFirst) {
  KeyScript().key(KEY_UP).key(KEY_LEFT).use();
  EXPECT_EQ(kbd_getkey(), 27);
  EXPECT_EQ(kbd_getkey_bios(), '[');
  EXPECT_EQ(kbd_getkey_bios(), 'A');
  EXPECT_EQ(kbd_getkey_bios(), KEY_LEFT);
}

TEST_F(KeysRead, ClearDropsPendingBytesButNotTheScript) {
  KeyScript().key(KEY_RIGHT).text("q").use();
  EXPECT_EQ(kbd_getkey(), 27);
  kbd_clear();
  EXPECT_EQ(kbd_getkey(), 'q');
}

TEST_F(KeysRead, ModifiersOfTheKeyJustRead) {
  KeyScript().key(KEY_LEFT, 1, 0).key(KEY_RIGHT, 0, 1).text("x").use();
  keys_take();
  EXPECT_EQ(kbd_getkey(), KEY_LEFT);
  EXPECT_NE(kbd_shift_held(), 0);
  EXPECT_EQ(kbd_ctrl_held(), 0);
  EXPECT_EQ(kbd_getkey(), KEY_RIGHT);
  EXPECT_EQ(kbd_shift_held(), 0);
  EXPECT_NE(kbd_ctrl_held(), 0);
  EXPECT_EQ(kbd_getkey(), 'x');
  EXPECT_EQ(kbd_shift_held(), 0);
  EXPECT_EQ(kbd_ctrl_held(), 0);
}

TEST_F(KeysRead, TakeTwiceRestoreOnce) {
  scr_puts(0, 24, 7, "bottom row");
  keys_take();
  keys_take();
  EXPECT_EQ(keys_taken(), 1);
  EXPECT_EQ(keys_extended(), 1);
  scr_puts(0, 24, 7, "drawn while taken");
  keys_restore();
  EXPECT_EQ(keys_taken(), 0);
  // The bottom row is put back as it was when the key mode was switched on.
  EXPECT_EQ(screen_sjis(0, 24, 17), "bottom row       ");
  scr_puts(0, 24, 7, "drawn after");
  keys_restore();  // the mode is off: nothing happens
  EXPECT_EQ(screen_sjis(0, 24, 11), "drawn after");
  KeyScript().key(KEY_UP).use();
  EXPECT_EQ(kbd_getkey(), 27);
  kbd_clear();
}

TEST_F(KeysRead, ScriptRunsOutLoudly) {
  EXPECT_DEATH(
      {
        KeyScript().text("a").use();
        kbd_getkey();
        kbd_getkey();
      },
      "key script ran out");
  kbd_use_script({});
}

struct RawCase {
  unsigned char key_byte;
  int shift, ctrl;
  std::string raw;
};

TEST(KeySpecial, XtermBytesOfTheKey) {
  const RawCase cases[] = {
      {0x3D, 0, 0, "\x1b[B"},     {0x3B, 1, 0, "\x1b[1;2D"},  {0x3C, 0, 1, "\x1b[1;5C"}, {0x3E, 0, 0, "\x1b[H"},
      {0xAE, 0, 0, "\x1b[1;2H"},  {0x3F, 0, 0, "\x1b[F"},     {0x38, 0, 0, "\x1b[2~"},   {0x39, 0, 0, "\x1b[3~"},
      {0x36, 0, 0, "\x1b[6~"},    {0x37, 0, 0, "\x1b[5~"},    {0x62, 0, 0, "\x1bOP"},    {0x65, 0, 0, "\x1bOS"},
      {0x82, 0, 0, "\x1b[1;2P"},  {0x92, 0, 0, "\x1b[1;5P"},  {0x6B, 0, 0, "\x1b[21~"},  {0x6C, 0, 0, "\x1b[23~"},
      {0x8B, 0, 0, "\x1b[21;2~"}, {0x9B, 0, 0, "\x1b[21;5~"},
  };
  for (const RawCase& c : cases) {
    TermKey k = key_special(c.key_byte, c.shift, c.ctrl);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(k.raw), k.raw_len), c.raw) << std::hex << int(c.key_byte);
    EXPECT_EQ(k.kind, TERMKEY_SPECIAL);
    EXPECT_EQ(k.key_byte, c.key_byte);
  }
  EXPECT_EQ(key_special(0x82).shift, 1);
  EXPECT_EQ(key_special(0x92).ctrl, 1);
}

// vf3 to vf5 and their forms have no terminal key: made as they are, with
// the modifiers their key byte carries and no terminal bytes.
TEST(KeySpecial, KeyNoTerminalSendsHasNoBytes) {
  const RawCase cases[] = {{0x70, 0, 0, ""}, {0x90, 1, 0, ""}, {0xA0, 0, 1, ""}, {0x6E, 0, 0, ""}};
  for (const RawCase& c : cases) {
    TermKey k = key_special(c.key_byte);
    EXPECT_EQ(k.kind, TERMKEY_SPECIAL) << std::hex << int(c.key_byte);
    EXPECT_EQ(k.key_byte, c.key_byte) << std::hex << int(c.key_byte);
    EXPECT_EQ(k.shift, c.shift) << std::hex << int(c.key_byte);
    EXPECT_EQ(k.ctrl, c.ctrl) << std::hex << int(c.key_byte);
    EXPECT_EQ(k.raw_len, 0) << std::hex << int(c.key_byte);
  }
}

TEST(KeysText, OneKeyPerCharacter) {
  std::vector<TermKey> keys = keys_text(u8"aｱ漢😀z");  // the emoji has no Shift-JIS form
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].text_len, 1);
  EXPECT_EQ(keys[0].text[0], 'a');
  EXPECT_EQ(keys[1].text_len, 1);
  EXPECT_EQ(keys[1].text[0], 0xB1);
  EXPECT_EQ(keys[2].text_len, 2);
  EXPECT_EQ(keys[2].text[0], 0x8A);
  EXPECT_EQ(keys[2].text[1], 0xBF);
  EXPECT_EQ(keys[2].raw_len, 3);  // typed as UTF-8
  EXPECT_EQ(keys[3].text[0], 'z');
}

}  // namespace

namespace {

TEST(KbdTerminal, WithoutATerminalEveryWaitGivesEsc) {
  kbd_use_terminal();
  ASSERT_EQ(term_is_active(), 0);
  kbd_clear();
  EXPECT_EQ(kbd_getkey(), KEY_ESC);
  EXPECT_EQ(kbd_getkey_bios(), KEY_ESC);
}

}  // namespace

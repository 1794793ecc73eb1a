/*
 * Checks ForTerminal, which turns code page 437 bytes into text for a terminal, against expected
 * strings written out as UTF-8 or ASCII bytes. The bool overload is used for the UTF-8 and PC
 * sets, the enum one for ASCII. The upper half is compared byte by byte with a table, control
 * bytes by chosen cases, and the ASCII form first by its range over all 256 bytes and then by
 * chosen characters. The tests share only that constant table, so they can run in any order.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace trovex {
namespace {

// The upper half of code page 437 as UTF-8, byte 0x80 first.
const char* const kHighHalf[128] = {
    "\xC3\x87",     "\xC3\xBC",     "\xC3\xA9",     "\xC3\xA2",     "\xC3\xA4",     "\xC3\xA0",
    "\xC3\xA5",     "\xC3\xA7",     "\xC3\xAA",     "\xC3\xAB",     "\xC3\xA8",     "\xC3\xAF",
    "\xC3\xAE",     "\xC3\xAC",     "\xC3\x84",     "\xC3\x85",     "\xC3\x89",     "\xC3\xA6",
    "\xC3\x86",     "\xC3\xB4",     "\xC3\xB6",     "\xC3\xB2",     "\xC3\xBB",     "\xC3\xB9",
    "\xC3\xBF",     "\xC3\x96",     "\xC3\x9C",     "\xC2\xA2",     "\xC2\xA3",     "\xC2\xA5",
    "\xE2\x82\xA7", "\xC6\x92",     "\xC3\xA1",     "\xC3\xAD",     "\xC3\xB3",     "\xC3\xBA",
    "\xC3\xB1",     "\xC3\x91",     "\xC2\xAA",     "\xC2\xBA",     "\xC2\xBF",     "\xE2\x8C\x90",
    "\xC2\xAC",     "\xC2\xBD",     "\xC2\xBC",     "\xC2\xA1",     "\xC2\xAB",     "\xC2\xBB",
    "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x94\x82", "\xE2\x94\xA4", "\xE2\x95\xA1",
    "\xE2\x95\xA2", "\xE2\x95\x96", "\xE2\x95\x95", "\xE2\x95\xA3", "\xE2\x95\x91", "\xE2\x95\x97",
    "\xE2\x95\x9D", "\xE2\x95\x9C", "\xE2\x95\x9B", "\xE2\x94\x90", "\xE2\x94\x94", "\xE2\x94\xB4",
    "\xE2\x94\xAC", "\xE2\x94\x9C", "\xE2\x94\x80", "\xE2\x94\xBC", "\xE2\x95\x9E", "\xE2\x95\x9F",
    "\xE2\x95\x9A", "\xE2\x95\x94", "\xE2\x95\xA9", "\xE2\x95\xA6", "\xE2\x95\xA0", "\xE2\x95\x90",
    "\xE2\x95\xAC", "\xE2\x95\xA7", "\xE2\x95\xA8", "\xE2\x95\xA4", "\xE2\x95\xA5", "\xE2\x95\x99",
    "\xE2\x95\x98", "\xE2\x95\x92", "\xE2\x95\x93", "\xE2\x95\xAB", "\xE2\x95\xAA", "\xE2\x94\x98",
    "\xE2\x94\x8C", "\xE2\x96\x88", "\xE2\x96\x84", "\xE2\x96\x8C", "\xE2\x96\x90", "\xE2\x96\x80",
    "\xCE\xB1",     "\xC3\x9F",     "\xCE\x93",     "\xCF\x80",     "\xCE\xA3",     "\xCF\x83",
    "\xC2\xB5",     "\xCF\x84",     "\xCE\xA6",     "\xCE\x98",     "\xCE\xA9",     "\xCE\xB4",
    "\xE2\x88\x9E", "\xCF\x86",     "\xCE\xB5",     "\xE2\x88\xA9", "\xE2\x89\xA1", "\xC2\xB1",
    "\xE2\x89\xA5", "\xE2\x89\xA4", "\xE2\x8C\xA0", "\xE2\x8C\xA1", "\xC3\xB7",     "\xE2\x89\x88",
    "\xC2\xB0",     "\xE2\x88\x99", "\xC2\xB7",     "\xE2\x88\x9A", "\xE2\x81\xBF", "\xC2\xB2",
    "\xE2\x96\xA0", "\xC2\xA0",
};

TEST(ForTerminalTest, EveryByteOfTheUpperHalfAsItsCharacter) {
  // The counter is an int because an 8-bit one would wrap after 0xFF and the loop would not end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    // The table starts at byte 0x80, so 0x9B reads entry 27, the cent sign (C2 A2).
    EXPECT_EQ(ForTerminal(std::string(1, static_cast<char>(byte)), true), kHighHalf[byte - 0x80])
        << std::hex << byte;
  }
}

TEST(ForTerminalTest, ControlBytesAndDeleteShowAsThePcsGlyphs) {
  struct Case {
    // A std::string, so that the NUL case keeps its length of one; a plain literal would end at
    // the NUL and test an empty text.
    std::string bytes;
    std::string utf8;   // on a UTF-8 terminal
    std::string plain;  // on any other
  } cases[] = {
      {"A z~", "A z~", "A z~"},
      {std::string(1, '\0'), " ", "?"},
      {"\x01\x02", "\xE2\x98\xBA\xE2\x98\xBB", "??"},  // smiling faces
      {"\x07\x0A\x0D", "\xE2\x80\xA2\xE2\x97\x99\xE2\x99\xAA", "???"},
      {"\x1B[2J", "\xE2\x86\x90[2J", "?[2J"},  // an arrow, never an escape
      {"\x1F", "\xE2\x96\xBC", "?"},
      {"\x7F", "\xE2\x8C\x82", "?"},                         // a house
      {"\xB3\xC4", "\xE2\x94\x82\xE2\x94\x80", "\xB3\xC4"},  // bytes as they are
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ForTerminal(c.bytes, true), c.utf8) << c.bytes;
    // Passing false selects kPc, not kAscii: B3 C4 comes back unchanged, while 1B 5B 32 4A loses
    // only its first byte to "?".
    EXPECT_EQ(ForTerminal(c.bytes, false), c.plain) << c.bytes;
  }
}

// A terminal in neither UTF-8 nor the PC's set gets ASCII: no byte of the upper half, where
// 0x80 to 0x9F act as controls on an 8-bit terminal (0x9B as ESC [).
TEST(ForTerminalTest, AnyOtherTerminalGetsPlainAscii) {
  for (int byte = 0; byte <= 0xFF; ++byte) {
    const std::string shown =
        ForTerminal(std::string(1, static_cast<char>(byte)), TerminalCharset::kAscii);
    // Stops the test on a wrong length, since the checks below look at the first byte alone.
    ASSERT_EQ(shown.size(), 1u) << std::hex << byte;
    // Where char is signed, a byte such as 0x9B is negative and fails here; where it is unsigned,
    // it is 155 and fails the upper bound instead.
    EXPECT_GE(shown[0], 0x20) << std::hex << byte;
    EXPECT_LT(shown[0], 0x7F) << std::hex << byte;
  }
  struct Case {
    // The cent sign's literal is split after \x9B because a hex escape takes every hex digit that
    // follows, and would swallow the 2.
    std::string bytes, ascii;
  } cases[] = {
      {"CENT \x9B"
       "2J SIGN",
       "CENT c2J SIGN"},
      {"\xDA\xC4\xBF\xB3\xC0\xC4\xD9", "+-+|+-+"},
      {"Caf\x82 \x8E\x99\x9A", "Cafe AOU"},
      {"\xA6X0F", "aX0F"},
      {"\x1B[2J", "?[2J"},
      {"\xB0\xDB \xFA\xFD", "## .2"},
  };
  for (const Case& c : cases) EXPECT_EQ(ForTerminal(c.bytes, TerminalCharset::kAscii), c.ascii);
}

}  // namespace
}  // namespace trovex

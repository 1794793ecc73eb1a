/*
 * Renders each bulletin twice, with colour and without, and compares the whole output, so the
 * place of every escape sequence and line end counts. The bytes stay unconverted in both runs.
 */
#include "bulletin/bulletin_preview.h"

#include <gtest/gtest.h>

#include <string>

namespace trovex {
namespace {

// For code 0C: the leading 0 resets, 91 is bright red, 40 a black background.
constexpr const char* kRed = "\x1b[0;91;40m";
// For code 1E. The PC numbers blue 1 where ANSI has 4, so background 1 becomes 44, and bright
// yellow, 14, becomes 93.
constexpr const char* kYellowOnBlue = "\x1b[0;93;44m";
// Ends every coloured result, even one whose bulletin holds no code.
constexpr const char* kReset = "\x1b[0m";

TEST(RenderBulletinTest, ColourCodesAnywhereInALine) {
  struct Case {
    std::string name;
    std::string bulletin;
    std::string shown;  // in colour
    std::string plain;
  } cases[] = {
      {"a code in a line's last four bytes", "ab@X0C\r\ncd\r\n",
       std::string("ab") + kRed + "\ncd\n" + kReset, "ab\ncd\n"},
      {"a code alone", "@X1E\r\n", std::string(kYellowOnBlue) + "\n" + kReset, "\n"},
      {"a code at the start", "@X0Cab\r\n", std::string(kRed) + "ab\n" + kReset, "ab\n"},
      {"a code cut short", "ab@X0\r\n", std::string("ab@X0\n") + kReset, "ab@X0\n"},
      {"lower case is no code", "@x0c\r\n", std::string("@x0c\n") + kReset, "@x0c\n"},
      {"a last line without its end", "ab@X0C", std::string("ab") + kRed + "\n" + kReset, "ab\n"},
      {"a clear", "@CLS@\r\nx\r\n", std::string("\x1b[2J\x1b[Hx\n") + kReset, "x\n"},
      // The host clears wherever the code stands: what came before it is gone.
      {"a clear inside a line", "gone\r\nalso gone @CLS@kept\r\nx\r\n",
       std::string("\x1b[2J\x1b[Hkept\nx\n") + kReset, "kept\nx\n"},
      {"the last clear counts", "@CLS@a\r\n@CLS@\r\nb\r\n",
       std::string("\x1b[2J\x1b[Hb\n") + kReset, "b\n"},
      {"a Ctrl-Z ends the data",
       "a\r\n\x1A"
       "b\r\n",
       std::string("a\n") + kReset, "a\n"},
  };
  for (const Case& c : cases) {
    // A malformed code must come through as text in both runs.
    EXPECT_EQ(RenderBulletin(c.bulletin, false, true), c.shown) << c.name;
    EXPECT_EQ(RenderBulletin(c.bulletin, false, false), c.plain) << c.name;
  }
}

}  // namespace
}  // namespace trovex

#include "bulletin/display_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace trovex {
namespace {

// Every "@" that would begin a code of the host becomes the stand-in; every other byte stays.
TEST(HostTextTest, AnAtThatWouldBeginACodeShowsAsText) {
  struct Case {
    std::string_view text, after, shown;
  } cases[] = {
      {"@CLS@ HACKER", "", "\xA6" "CLS@ HACKER"},
      {"@X4FRED@X07 HERRING", "", "\xA6X4FRED\xA6X07 HERRING"},
      {"@x4e", "", "@x4e"},    // only "@X" begins a colour
      {"@X4G", "", "@X4G"},    // two hex digits
      {"@X0", "", "@X0"},      // cut before its second digit
      {"@A@B@", "", "\xA6" "A\xA6" "B@"},  // the "@" that closed a macro opens the next
      {"JOE@HOME", "", "JOE@HOME"},
      {"A @ B @ C", "", "A @ B @ C"},  // a blank is no word
      {"@@", "", "@@"},                // nor is nothing
      {"MAIL@ME", "@X0C", "MAIL\xA6ME"},  // the row's next code closes the macro
      {"MAIL@ME ", "@X0C", "MAIL@ME "},
      {"@X", "@X0C", "\xA6X"},  // "@X@" is a macro with what follows
      {"CENT \x9B" "2J SIGN", "", "CENT \x9B" "2J SIGN"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostText(c.text, c.after), c.shown) << c.text;
    EXPECT_EQ(HostText(c.text, c.after).size(), c.text.size()) << c.text;
    // What it gives begins no code, whatever follows.
    const std::string shown = HostText(c.text, c.after);
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_FALSE(BeginsHostCode(shown, i, c.after)) << c.text << " at " << i;
    }
  }
}

}  // namespace
}  // namespace trovex

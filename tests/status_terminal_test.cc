// The status screen on terminals that ask for less: TERM=dumb takes no escape sequence at
// all, NO_COLOR takes no colour.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex::testing {
namespace {

bool HasColour(const std::string& bytes) {
  return std::regex_search(bytes, std::regex("\x1b\\[[0-9;]*m"));
}

TEST(StatusTerminalTest, DumbTerminalsGetPlainLinesAndNoColourGetsNoColour) {
  Installation plain;
  const std::string lines = RunPlain(plain.Run("3")).output;
  ASSERT_NE(lines.find("Writing   BULLETIN ........\n"), std::string::npos);
  struct Case {
    std::vector<std::string> env;
    bool sequences, colour;
  } cases[] = {
      {{"TERM=dumb"}, false, false},
      {{"TERM=dumb", "NO_COLOR=1"}, false, false},
      {{"NO_COLOR=1"}, true, false},
      {{"NO_COLOR="}, true, true},  // set to nothing asks for nothing
      {{}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.empty() ? "TERM=xterm" : c.env.front() + " " + c.env.back());
    Installation install;
    HostRun run = install.Run("3");
    run.parent_env.insert(run.parent_env.end(), c.env.begin(), c.env.end());
    const std::string bytes = RunOnPseudoTerminal(run).output;
    EXPECT_EQ(install.RecordedName(), "JOHN SMITH");
    if (!c.sequences) {
      EXPECT_EQ(bytes, lines);
      EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
    } else {
      EXPECT_NE(bytes.find("\x1b[4;1H"), std::string::npos);
    }
    EXPECT_EQ(HasColour(bytes), c.colour);
  }
}

// On a real terminal with NO_COLOR: the rows in their places, all in the terminal's own colour.
TEST(StatusTerminalTest, NoColourKeepsTheRowsInPlace) {
  Installation install;
  HostRun run = install.Run("3");
  run.parent_env.push_back("NO_COLOR=1");
  const Screen screen = RunInTerminal(run);
  EXPECT_EQ(screen.RowsShown(), (std::vector<int>{1, 2, 4, 5, 6, 7}));
  EXPECT_EQ(screen.Row(7), "Writing   BULLETIN ........");
  for (int row : {1, 2, 4, 5, 6, 7}) EXPECT_EQ(screen.Colour(row, 1), 0) << row;
  EXPECT_EQ(screen.cursor_row, 7);
}

// An excluded caller's name on a terminal whose locale is not UTF-8: ASCII, so its 0x9B (CSI
// on an 8-bit terminal) clears nothing, and the underline is ASCII too.
TEST(StatusTerminalTest, ATerminalThatIsNotUtf8GetsAscii) {
  for (const std::string locale : {"LANG=C", "LANG=en_US.ISO-8859-1"}) {
    SCOPED_TRACE(locale);
    Installation install;
    install.Log(LogPreamble() + LoggedCall(kFixtureDay.short_date, "14:05", 3,
                                           "CENT \x9B"
                                           "2J SIGN"));
    WriteFile(install.dir.File("TCAN"),
              "CENT \x9B"
              "2J SIGN\r\n");
    HostRun run = install.Run("3");
    std::erase_if(run.parent_env, [](const std::string& e) { return e.starts_with("LANG="); });
    run.parent_env.push_back(locale);
    const std::string out = RunOnPseudoTerminal(run).output;
    EXPECT_NE(out.find("CALLER CENT c2J SIGN excluded ...."), std::string::npos) << out;
    EXPECT_NE(out.find("-------------"), std::string::npos) << out;
    for (char byte : out) EXPECT_LT(static_cast<unsigned char>(byte), 0x80) << out;
    EXPECT_FALSE(PathExists(install.dir.File("QUILMA.DB")));
  }
}

}  // namespace
}  // namespace trovex::testing

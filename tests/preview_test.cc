// trovex-show on a real terminal: the host's colour codes become colours, "@CLS@" clears the
// screen and the box-drawing bytes show as lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex::testing {
namespace {

TEST(PreviewTest, ShowsTheBulletinAsTheHostWould) {
  TempDir dir;
  std::string every_colour;
  for (const char* digit :
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"}) {
    every_colour += std::string("@X0") + digit + "#";
  }
  WriteFile(dir.File("BULLETIN"),
            "left behind by the clear\r\n"
            "@CLS@\r\n"
            "@X08\xDA\xC4\xBF\xB3\xC3\xB4\xC0\xD9\r\n" +
                every_colour + "\r\n@X1Eon blue@X0F and @x0e small\r\n\x1Anever shown\r\n");
  HostRun run{.dir = dir.path(),
              .args = {dir.File("BULLETIN")},
              .parent_env = NodeEnvironment(""),
              .program = TrovexShowBinary()};
  Screen screen = RunInTerminal(run);
  EXPECT_EQ(screen.exit_code, 0);
  EXPECT_EQ(screen.Row(1), "\u250C\u2500\u2510\u2502\u251C\u2524\u2514\u2518");
  EXPECT_EQ(screen.Colour(1, 1), 90);  // dark grey
  EXPECT_EQ(screen.Row(2), "################");
  // Text-mode colours 0 to 15 as terminal foregrounds.
  const std::vector<int> expected = {30, 34, 32, 36, 31, 35, 33, 37,
                                     90, 94, 92, 96, 91, 95, 93, 97};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(screen.Colour(2, k + 1), expected[k]) << k;
  EXPECT_EQ(screen.Row(3), "on blue and @x0e small");  // only "@X" is a code
  EXPECT_EQ(screen.Colour(3, 1), 93);
  EXPECT_EQ(screen.Colour(3, 9), 97);
  EXPECT_EQ(screen.RowsShown(), (std::vector<int>{1, 2, 3}));
}

// A caller's name is written into the bulletin byte for byte: whatever bytes it holds, they
// show as characters and never act on the sysop's terminal.
// The top-callers display file that --history --bulletin writes previews as the day's bulletin
// does: the frame, the colours, the version footer.
TEST(PreviewTest, TheTopCallersFileShowsAsTheHostWould) {
  TempDir dir;
  WriteFile(dir.File("12-21-26.CDF"),
            "\"ANN\",3,\"12-21-26\",\"10:00\",\"14400\",\"20\",1,0,0,0,40,\" \",\" \",\" \"\r\n"
            "\"TOTALS FOR 12-21-26\",3,40,1,0,0,0,0,0,0\r\n");
  const HostRun write{.dir = dir.path(),
                      .args = {"--history", dir.path(), "--bulletin", dir.File("TOPCALL")},
                      .parent_env = NodeEnvironment(""),
                      .program = TrovexShowBinary()};
  ASSERT_EQ(RunPlain(write).exit_code, 0);
  Screen screen = RunInTerminal({.dir = dir.path(),
                                 .args = {dir.File("TOPCALL")},
                                 .parent_env = NodeEnvironment(""),
                                 .program = TrovexShowBinary()});
  EXPECT_EQ(
      screen.Row(1), "\u250C" + std::string() + [] {
        std::string rule;
        for (int i = 0; i < 76; ++i) rule += "\u2500";
        return rule;
      }() + "\u2510");
  // The period begins at the board's first export.
  EXPECT_EQ(screen.Row(2),
            "\u2502 Top callers, 12-21-26 to 12-21-26" + std::string(42, ' ') + "\u2502");
  EXPECT_EQ(screen.Colour(2, 3), 97);  // bright white
  EXPECT_EQ(screen.Row(6).substr(0, 36), "\u2502   1 ANN                         ");
  EXPECT_EQ(screen.Colour(6, 5), 93);   // the rank in yellow
  EXPECT_EQ(screen.Colour(6, 38), 91);  // the calls in light red
  EXPECT_EQ(screen.Row(8), "TROVEX v 1.04");
}

TEST(PreviewTest, ControlBytesShowAsGlyphs) {
  TempDir dir;
  WriteFile(dir.File("BULLETIN"), "first line\r\nEVIL\x1B[2J\x1B[HNAME\x07\x7F\r\n");
  Screen screen = RunInTerminal({.dir = dir.path(),
                                 .args = {dir.File("BULLETIN")},
                                 .parent_env = NodeEnvironment(""),
                                 .program = TrovexShowBinary()});
  EXPECT_EQ(screen.Row(1), "first line");
  EXPECT_EQ(screen.Row(2), "EVIL\u2190[2J\u2190[HNAME\u2022\u2302");
}

// Colours go to a terminal only; a pipe or a file gets plain text with LF line ends.
TEST(PreviewTest, PlainTextIntoAPipeUnlessColourIsAskedFor) {
  TempDir dir;
  WriteFile(dir.File("BULLETIN"), "@CLS@\r\n@X0Ftwo@X0C words\r\n");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string output;
  } cases[] = {
      {{dir.File("BULLETIN")}, {}, "two words\n"},
      {{"--color=never", dir.File("BULLETIN")}, {}, "two words\n"},
      {{"--color=always", dir.File("BULLETIN")},
       {},
       "\x1b[2J\x1b[H\x1b[0;97;40mtwo\x1b[0;91;40m words\n\x1b[0m"},
      {{"--color=always", dir.File("BULLETIN")},
       {"NO_COLOR=1"},
       "\x1b[2J\x1b[H\x1b[0;97;40mtwo\x1b[0;91;40m words\n\x1b[0m"},
      {{"--color=auto", dir.File("BULLETIN")}, {"NO_COLOR=1"}, "two words\n"},
  };
  for (const Case& c : cases) {
    HostRun run{.dir = dir.path(),
                .args = c.args,
                .parent_env = NodeEnvironment(""),
                .program = TrovexShowBinary()};
    run.parent_env.insert(run.parent_env.end(), c.env.begin(), c.env.end());
    PlainRun result = RunPlain(run);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, c.output) << c.args[0];
  }
}

// On a terminal: colours unless --color=never, NO_COLOR holds a value (an empty NO_COLOR
// turns nothing off), or the terminal is dumb or names no TERM.
TEST(PreviewTest, ColoursOnATerminalUnlessTurnedOff) {
  TempDir dir;
  WriteFile(dir.File("BULLETIN"), "@X0Ftwo@X0C words\r\n");
  struct Case {
    std::string name;
    std::vector<std::string> args, env;
    bool coloured;
    std::vector<std::string> unset{};
  } cases[] = {
      {"by default", {}, {}, true},
      {"--color=never", {"--color=never"}, {}, false},
      {"an empty NO_COLOR", {}, {"NO_COLOR="}, true},
      {"NO_COLOR=1", {}, {"NO_COLOR=1"}, false},
      {"--color=always beside NO_COLOR=1", {"--color=always"}, {"NO_COLOR=1"}, true},
      {"TERM=dumb", {}, {"TERM=dumb"}, false},
      {"no TERM at all", {}, {}, false, {"TERM"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostRun run{.dir = dir.path(),
                .args = c.args,
                .parent_env = NodeEnvironment(""),
                .program = TrovexShowBinary()};
    run.args.push_back(dir.File("BULLETIN"));
    run.parent_env.insert(run.parent_env.end(), c.env.begin(), c.env.end());
    run.child_unset = c.unset;
    PlainRun result = RunOnPseudoTerminal(run);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.output.find("two"), std::string::npos) << result.output;
    if (c.coloured) {
      EXPECT_NE(result.output.find("\x1b[0;97;40mtwo"), std::string::npos) << result.output;
    } else {
      EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << result.output;
    }
  }
}

// With no locale variable at all, a terminal gets the frame as UTF-8, as terminals are now;
// a pipe gets code page 437 as it stands.
TEST(PreviewTest, NoLocaleAtAllIsUtf8OnATerminal) {
  TempDir dir;
  WriteFile(dir.File("BULLETIN"), "\xDA\xC4\xBF\r\n");
  HostRun run{.dir = dir.path(),
              .args = {"--color=never", dir.File("BULLETIN")},
              .parent_env = {"PATH=/usr/bin:/bin"},
              .program = TrovexShowBinary()};
  EXPECT_EQ(RunOnPseudoTerminal(run).output, "\u250C\u2500\u2510\n");
  EXPECT_EQ(RunPlain(run).output, "\xDA\xC4\xBF\n");
}

// A terminal whose locale is not UTF-8 gets ASCII: a name's 0x9B (CSI on an 8-bit terminal)
// or any other byte of the upper half never reaches it, in colour or not, nor the history's.
TEST(PreviewTest, ATerminalThatIsNotUtf8GetsAscii) {
  TempDir dir;
  WriteFile(dir.File("BULLETIN"),
            "@X08\xDA\xC4\xBF\r\n@X0FCENT \x9B"
            "2J SIGN\r\n");
  WriteFile(dir.File("12-21-26.CDF"),
            "\"CENT \x9B"
            "2J SIGN\",3,\"12-21-26\",\"10:00\",\"14400\",\"20\",1,0,0,0,40,"
            "\" \",\" \",\" \"\r\n\"TOTALS FOR 12-21-26\",3,40,1,0,0,0,0,0,0\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"--color=never", dir.File("BULLETIN")}, "+-+\nCENT c2J SIGN\n"},
      {{dir.File("BULLETIN")}, "CENT c2J SIGN"},
      {{"--history", dir.path()}, "CENT c2J SIGN"},
  };
  for (const std::string locale : {"LANG=C", "LC_ALL=POSIX", "LANG=en_US.ISO-8859-1"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(locale + " " + c.args.front());
      HostRun run{.dir = dir.path(),
                  .args = c.args,
                  .parent_env = NodeEnvironment(""),
                  .program = TrovexShowBinary()};
      std::erase_if(run.parent_env, [](const std::string& e) { return e.starts_with("LANG="); });
      run.parent_env.push_back(locale);
      const std::string out = RunOnPseudoTerminal(run).output;
      EXPECT_NE(out.find(c.shown), std::string::npos) << out;
      for (char byte : out) EXPECT_LT(static_cast<unsigned char>(byte), 0x80) << out;
    }
  }
}

TEST(PreviewTest, SaysWhyItCannotShowAFile) {
  TempDir dir;
  PlainRun missing = RunPlain({.dir = dir.path(),
                               .args = {dir.File("NO BULLETIN")},
                               .parent_env = NodeEnvironment(""),
                               .program = TrovexShowBinary()});
  EXPECT_EQ(missing.exit_code, 1);
  // A wrong command line says what was wrong, on standard error.
  const std::pair<std::vector<std::string>, std::string> wrong[] = {
      {{}, "no bulletin named"},
      {{"--color=sometimes", "B"}, "not \"sometimes\""},
      {{"A", "B"}, "not also \"B\""},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--html", "-o"}, "-o needs a value"},
      {{"--title", "T", "B"}, "--title goes with --html only"},
      {{"-o", "PAGE", "B"}, "-o goes with --html only"},
      {{"--no-updated", "B"}, "--no-updated goes with --html only"},
  };
  for (const auto& [args, said] : wrong) {
    HostRun run{.dir = dir.path(),
                .args = {"-c", "exec \"$0\" \"$@\" 2>&1", TrovexShowBinary()},
                .parent_env = NodeEnvironment(""),
                .program = "/bin/sh"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    PlainRun usage = RunPlain(run);
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_EQ(usage.output.rfind("trovex-show: " + std::string(), 0), 0u) << usage.output;
    EXPECT_NE(usage.output.find(said), std::string::npos) << usage.output;
  }
  for (const char* option : {"--help", "--version"}) {
    PlainRun info = RunPlain({.dir = dir.path(),
                              .args = {option},
                              .parent_env = NodeEnvironment(""),
                              .program = TrovexShowBinary()});
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_NE(info.output.find(std::string(option) == "--help" ? "usage:" : "trovex-show 1.04"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace trovex::testing

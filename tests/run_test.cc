// The whole run through the real binary: command line, node number, status screen, endings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "calldb/call_record.h"
#include "tests/fixtures.h"
#include "tests/harness.h"
#include "textio/text.h"

namespace trovex::testing {
namespace {

const std::string kUnderline = [] {
  std::string line;
  for (int i = 0; i < 13; ++i) line += "\u2500";
  return line;
}();

void ExpectFatal(const Screen& screen, const std::string& message) {
  EXPECT_EQ(screen.exit_code, 0);
  EXPECT_EQ(screen.Row(1), "TROVEX v 1.04");
  EXPECT_EQ(screen.Row(2), "");
  EXPECT_EQ(screen.Row(3), message);
  EXPECT_EQ(screen.RowsShown(), (std::vector<int>{1, 3}));
  EXPECT_EQ(screen.cursor_row, 4);
  EXPECT_EQ(screen.cursor_column, 1);
}

TEST(RunTest, NoArgumentOrBlanksOnlyIsFatalError1) {
  Installation install;
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"  "}, {" \t ", ""}}) {
    HostRun run = install.Run("3");
    run.args = args;
    ExpectFatal(RunInTerminal(run), "Error : No command line parms.");
  }
  EXPECT_FALSE(PathExists(install.dir.File("QUILMA.DB")));
}

TEST(RunTest, NodeAboveNineIsFatalError3) {
  Installation install;
  ExpectFatal(RunInTerminal(install.Run("10")), "Error : This version for 9 Nodes only.");
  EXPECT_FALSE(PathExists(install.dir.File("QUILMA.DB")));
}

TEST(RunTest, AMissingWorkDirectoryIsFatalError2InEveryCentury) {
  for (const char* clock : {"1994-01-02 14:15:00", "2026-12-22 14:15:00"}) {
    SCOPED_TRACE(clock);
    Installation install;
    WriteConfig(install.dir.File("TROVEX.CFG"), {.caller_log = install.dir.File("CALLER"),
                                                 .bulletin = install.dir.File("BULLETIN"),
                                                 .work_directory = install.dir.File("gone")});
    ExpectFatal(RunInTerminal(install.Run("3", clock)), "Error : Cannot find TROVEX Database.");
    // Without a terminal too, only what the cleared screen shows: the banner once.
    EXPECT_EQ(RunPlain(install.Run("3", clock)).output,
              "TROVEX v 1.04\r\n\r\nError : Cannot find TROVEX Database.\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install.dir.path()),
                            std::filesystem::directory_iterator()),
              2);  // TROVEX.CFG and CALLER only
  }
}

TEST(RunTest, NormalRunShowsItsRowsInTheirColoursAndEndsOnRow7) {
  Installation install;
  Screen screen = RunInTerminal(install.Run("3"));
  EXPECT_EQ(screen.exit_code, 0);
  EXPECT_EQ(screen.RowsShown(), (std::vector<int>{1, 2, 4, 5, 6, 7}));
  EXPECT_EQ(screen.Row(1), "TROVEX v 1.04");
  EXPECT_EQ(screen.Row(2), kUnderline);
  EXPECT_EQ(screen.Row(4), "Searching CALLER Log ......");
  EXPECT_EQ(screen.Row(5), "Checking  TCAN exclusions .");
  EXPECT_EQ(screen.Row(6), "Checking  CALL Date .......");
  EXPECT_EQ(screen.Row(7), "Writing   BULLETIN ........");
  EXPECT_EQ(screen.Colour(1, 1), kSgrYellow);
  EXPECT_EQ(screen.Colour(1, 13), kSgrYellow);
  EXPECT_EQ(screen.Colour(2, 1), kSgrBrightWhite);
  for (int row : {4, 5, 6, 7}) EXPECT_EQ(screen.Colour(row, 27), kSgrLightGreen) << row;
  EXPECT_EQ(screen.cursor_row, 7);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(install.RecordedName(), "JOHN SMITH");
}

// Held by another process until the test ends, however slowly the run goes.
constexpr int kHeldThroughout = 10 * 60 * 1000;

TEST(RunTest, ABulletinHeldByAnotherProcessIsReportedOnRow8) {
  Installation install;
  WriteFile(install.dir.File("BULLETIN"), "the host is showing this\r\n");
  HeldFile host(install.dir.File("BULLETIN"), "exclusive", kHeldThroughout);
  Screen screen = RunInTerminal(install.Run("3"));
  EXPECT_EQ(screen.exit_code, 0);
  EXPECT_EQ(screen.Row(7), "Writing   BULLETIN ........");
  EXPECT_EQ(screen.Row(8), "ERROR 2: Error Opening BULLETIN .....");
  EXPECT_EQ(screen.Colour(8, 1), kSgrLightRed);
  EXPECT_EQ(screen.cursor_row, 7);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(ReadFile(install.dir.File("BULLETIN")), "the host is showing this\r\n");
  EXPECT_EQ(install.RecordedName(), "JOHN SMITH");  // the call itself is recorded
}

TEST(RunTest, ADatabaseHeldByAnotherNodeIsReportedOnRow8) {
  Installation install;
  WriteFile(install.dir.File("QUILMA.DB"), "");
  WriteFile(install.dir.File("BULLETIN"), "yesterday\r\n");
  HeldFile other(install.dir.File("QUILMA.DB"), "exclusive", kHeldThroughout);
  Screen screen = RunInTerminal(install.Run("3"));
  EXPECT_EQ(screen.Row(8), "ERROR 1: Error Opening File QUILMA.DB .....");
  EXPECT_EQ(screen.Colour(8, 1), kSgrLightRed);
  EXPECT_EQ(screen.Row(7), "Writing   CALL Data .......");
  EXPECT_EQ(screen.cursor_row, 7);
  EXPECT_EQ(ReadFile(install.dir.File("QUILMA.DB")), "");
  EXPECT_EQ(ReadFile(install.dir.File("BULLETIN")), "yesterday\r\n");
}

TEST(RunTest, TheSameCallTwiceIsADuplicate) {
  Installation install;
  RunPlain(install.Run("3"));
  const std::string records = ReadFile(install.dir.File("QUILMA.DB"));
  WriteFile(install.dir.File("BULLETIN"), "kept\r\n");
  Screen screen = RunInTerminal(install.Run("3"));
  EXPECT_EQ(screen.Row(8), "DUPLICATE record found - exiting.");
  EXPECT_EQ(screen.Colour(8, 1), kSgrLightGreen);
  EXPECT_EQ(screen.cursor_row, 7);
  EXPECT_EQ(ReadFile(install.dir.File("QUILMA.DB")), records);
  EXPECT_EQ(ReadFile(install.dir.File("BULLETIN")), "kept\r\n");
}

TEST(RunTest, NodeNumberComesFromTheParentsNodeEntry) {
  struct Case {
    std::vector<std::string> parent_env;
    std::string recorded;  // "" when no call is recorded
  } cases[] = {
      {{"PCBNODE=9"}, "JOHN SMITH"},
      {{"PCBNODE= 3"}, "JOHN SMITH"},
      {{"PCBNODE=3x"}, "JOHN SMITH"},
      {{"PCBNODE=abc"}, "[3] JOHN SMITH"},  // node 0
      {{"PCBNODE="}, "[3] JOHN SMITH"},
      {{}, "[3] JOHN SMITH"},
      {{"PCBNODE=-2"}, ""},  // no layout for a negative node: no name, no call
      // An entry that merely holds the letters is not the node entry.
      {{"BBSPATH=/bbs/PCBNODE/bin", "PCBNODE=3"}, "JOHN SMITH"},
      {{"XPCBNODE=5", "PCBNODE=3"}, "JOHN SMITH"},
  };
  for (const Case& c : cases) {
    Installation install;
    HostRun run = install.Run("");
    run.parent_env.insert(run.parent_env.end(), c.parent_env.begin(), c.parent_env.end());
    PlainRun result = RunPlain(run);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(install.RecordedName(), c.recorded) << c.parent_env.back();
  }
}

// "PCBNODE=3 trovex NODE3.CFG" from a shell: the entry is in the program's own environment
// only, and the parent's entry wins where both have one.
// Something between the host and trovex that changed the entry meant the nearer one: the
// README's own "env PCBNODE=3 sh -c 'trovex ...'" under a parent that says node 0.
TEST(RunTest, TheProgramsOwnNodeEntryWinsAndTheParentsServesWhenItHasNone) {
  struct Case {
    std::string parent_node, own_node;  // own "": none
    std::string recorded;
  } cases[] = {
      {"", "3", "JOHN SMITH"},
      {"0", "3", "JOHN SMITH"},
      {"3", "", "JOHN SMITH"},
      {"0", "", "[3] JOHN SMITH"},
  };
  for (const Case& c : cases) {
    Installation install;
    HostRun run = install.Run(c.parent_node);
    run.child_unset = {"PCBNODE"};
    if (!c.own_node.empty()) run.child_set = {"PCBNODE=" + c.own_node};
    RunPlain(run);
    EXPECT_EQ(install.RecordedName(), c.recorded) << c.parent_node;
  }
}

TEST(RunTest, NoCallShowsRows124AndEndsOnRow7) {
  Installation install;
  WriteFile(install.dir.File("CALLER"), LogPreamble() + SeparatorLine() + SeparatorLine());
  Screen screen = RunInTerminal(install.Run("-2"));
  EXPECT_EQ(screen.RowsShown(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(screen.cursor_row, 7);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_FALSE(PathExists(install.dir.File("QUILMA.DB")));
  EXPECT_FALSE(PathExists(install.dir.File("BULLETIN")));
}

TEST(RunTest, WithoutATerminalEachStatusTextIsOnePlainLine) {
  Installation install;
  PlainRun result = RunPlain(install.Run("3"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "TROVEX v 1.04\n" + kUnderline +
                               "\nSearching CALLER Log ......\n"
                               "Checking  TCAN exclusions .\n"
                               "Checking  CALL Date .......\n"
                               "Writing   CALL Data .......\n"
                               "Writing   BULLETIN ........\n");
  // Outside a UTF-8 locale the code page 437 bytes are written as they are.
  HostRun raw = install.Run("3");
  raw.parent_env = {"PCBNODE=3", "LANG=C"};
  raw.args = {"NOSUCH.CFG"};
  EXPECT_EQ(RunPlain(raw).output,
            "TROVEX v 1.04\n" + std::string(13, '\xC4') + "\nSearching CALLER Log ......\n");
  raw.args = {};
  EXPECT_EQ(RunPlain(raw).output, "TROVEX v 1.04\r\n\r\nError : No command line parms.\r\n");
}

TEST(RunTest, FindsTheConfigurationAlongPath) {
  Installation install;
  TempDir elsewhere;
  HostRun run = install.Run("3");
  run.dir = elsewhere.path();
  run.child_unset = {"PATH"};
  run.child_set = {"PATH=/nonexistent:" + install.dir.path()};
  RunPlain(run);
  EXPECT_EQ(install.RecordedName(), "JOHN SMITH");
}

// A configuration cut short (as an editor rewriting it leaves it for a moment) before its
// work directory line records nothing and says so; one whose work directory line is its last,
// without a line end, is whole.
TEST(RunTest, AConfigurationCutBeforeItsWorkDirectoryLineIsNone) {
  // Where each line begins in an installation's configuration.
  auto line_starts = [](const std::string& config) {
    std::vector<size_t> starts = {0};
    for (size_t at = 0; (at = config.find("\r\n", at)) != std::string::npos; at += 2) {
      starts.push_back(at + 2);
    }
    return starts;
  };
  // Every length from none to the first byte of line 7, then line 7 without its line end.
  for (size_t length = 0;; ++length) {
    SCOPED_TRACE(length);
    Installation install;
    const std::string config = ReadFile(install.dir.File("TROVEX.CFG"));
    const std::vector<size_t> starts = line_starts(config);
    ASSERT_GE(starts.size(), 8u);
    const bool cut = length <= starts[6];
    WriteFile(install.dir.File("TROVEX.CFG"),
              cut ? config.substr(0, length) : config.substr(0, starts[7] - 2));
    const PlainRun run = RunPlain(install.Run("3"));
    EXPECT_EQ(run.output.find("ERROR 7: Error Reading Config File") != std::string::npos, cut)
        << run.output;
    EXPECT_EQ(install.RecordedName(), cut ? "" : "JOHN SMITH") << run.output;
    if (!cut) break;
  }
}

TEST(RunTest, BadConfigurationFilesNeverCrashIt) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"three lines", "a\r\nb\r\nCALLER"},
      {"no line ends", "one long line without an end"},
      {"NUL bytes", std::string("\0\0\r\n\0x\0\r\n\0\0\0\0\r\n", 16)},
      {"a very long line", std::string(1 << 20, 'L') + "\r\n"},
      {"LF only", "a\nb\nc\nd\ne\nf\ng\nh\ni\n"},
      {"binary", std::string("\xff\xfe\x1a\r\n\x80", 6)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir.File("TROVEX.CFG"), c.bytes);
    PlainRun result =
        RunPlain({.dir = dir.path(), .args = {"TROVEX.CFG"}, .parent_env = NodeEnvironment("1")});
    EXPECT_EQ(result.exit_code, 0) << c.what;
    // Each ends before its work directory line: no configuration, and the run says so.
    EXPECT_NE(result.output.find("ERROR 7: Error Reading Config File"), std::string::npos)
        << c.what;
    // So does --check's verdict, once.
    const PlainRun checked = RunPlain(
        {.dir = dir.path(), .args = {"--check", "TROVEX.CFG"}, .parent_env = NodeEnvironment("1")});
    const std::string verdict =
        checked.output.substr(checked.output.rfind('\n', checked.output.size() - 2) + 1);
    const size_t told = verdict.find("ERROR 7");
    EXPECT_NE(told, std::string::npos) << c.what << ": " << verdict;
    EXPECT_EQ(verdict.find("ERROR 7", told + 1), std::string::npos) << c.what << ": " << verdict;
  }
  // No configuration file at all, and a directory of that name.
  TempDir dir;
  PlainRun missing =
      RunPlain({.dir = dir.path(), .args = {"NONE.CFG"}, .parent_env = NodeEnvironment("1")});
  EXPECT_EQ(missing.exit_code, 0);
  std::filesystem::create_directory(dir.File("DIR.CFG"));
  PlainRun directory =
      RunPlain({.dir = dir.path(), .args = {"DIR.CFG"}, .parent_env = NodeEnvironment("1")});
  EXPECT_EQ(directory.exit_code, 0);
  EXPECT_EQ(directory.output, missing.output);
}

}  // namespace
}  // namespace trovex::testing

namespace trovex::testing {
namespace {

// A host that starts the program with its standard output closed: no status text may land in
// a file that took the output's number.
TEST(RunTest, ClosedStandardStreamsNeverReceiveAFile) {
  for (const char* closed : {">&-", "<&- >&- 2>&-"}) {
    SCOPED_TRACE(closed);
    Installation install;
    const std::string stored =
        RecordsFile({MakeRecord("EARLIER CALLER", 36000, 1, kFixtureDay.number)});
    WriteFile(install.dir.File("QUILMA.DB"), stored);
    const std::string trace = install.dir.File(".trace");
    HostRun run = install.Run("3");
    run.parent_env = TracedNodeEnvironment("3");
    run.program = "/bin/sh";
    run.args = {"-c",
                "exec /usr/bin/strace -f -qq -y -e trace=openat -o \"$1\" \"$0\" TROVEX.CFG " +
                    std::string(closed),
                TrovexBinary(), trace};
    EXPECT_EQ(RunPlain(run).exit_code, 0);
    // The status screen goes out at the end of the run, so a file on descriptor 1 would not
    // show in its bytes; the descriptors themselves do. (The loader's own opens come before
    // the program can reopen anything, and it closes them again.)
    const std::string opens = ReadFile(trace);
    std::remove(trace.c_str());
    for (const char* fd : {") = 0<", ") = 1<", ") = 2<"}) {
      for (size_t at = opens.find(fd); at != std::string::npos; at = opens.find(fd, at + 1)) {
        EXPECT_NE(opens.compare(at + 6, install.dir.path().size(), install.dir.path()), 0)
            << opens.substr(at - 120, 200);
      }
    }
    const std::string after = ReadFile(install.dir.File("QUILMA.DB"));
    ASSERT_EQ(after.size(), 110u);
    EXPECT_EQ(after.substr(0, 55), stored);
    EXPECT_EQ(install.RecordedNames(), (std::vector<std::string>{"EARLIER CALLER", "JOHN SMITH"}));
    EXPECT_EQ(ReadFile(install.dir.File("BULLETIN")).find("Writing"), std::string::npos);
  }
}

// Files that must be regular are never waited on: a FIFO in a file's place is a file that
// cannot be opened.
TEST(RunTest, AFifoInPlaceOfAFileNeverHoldsUpTheRun) {
  {
    Installation install;
    std::remove(install.dir.File("CALLER").c_str());
    ASSERT_EQ(mkfifo(install.dir.File("CALLER").c_str(), 0600), 0);
    PlainRun result = RunPlain(install.Run("3"));
    EXPECT_EQ(result.output.substr(result.output.rfind('\n', result.output.size() - 2) + 1),
              "Searching CALLER Log ......\n")
        << result.output;
    EXPECT_FALSE(PathExists(install.dir.File("QUILMA.DB")));
  }
  {
    Installation install;
    ASSERT_EQ(mkfifo(install.dir.File("BULLETIN").c_str(), 0600), 0);
    PlainRun result = RunPlain(install.Run("3"));
    EXPECT_NE(result.output.find("Writing   BULLETIN ........\n"
                                 "ERROR 2: Error Opening BULLETIN .....\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(install.RecordedName(), "JOHN SMITH");
  }
}

}  // namespace
}  // namespace trovex::testing

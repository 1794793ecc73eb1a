// From the caller log to the call database through the real binary: the last call of a
// realistic log, calls without an end, logs without a call, and refused callers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"
#include "textio/text.h"

namespace trovex::testing {
namespace {

// A morning of calls on one node, as the host logs them; the last one is ANN WILSON's.
std::string MorningLog(int node, bool last_call_ends_normally = true) {
  // Only the last call passes the flag on, so the two before it end as LoggedCall ends them by
  // default. Their minutes (12 and 31) differ from the last call's 28, so a figure taken from the
  // wrong call shows up in the checks.
  return LogPreamble() +
         LoggedCall("01-02-94", "08:12", node, "PETER BROWN",
                    {EventLine("Caller Security   30"), EventLine("Message Left"),
                     EventLine("Minutes Used  12")}) +
         LoggedCall("01-02-94", "09:40", node, "JOHN SMITH",
                    {EventLine("(D) GAMES.ZIP CPS=1650"), EventLine("Minutes Used  31")}, "2400") +
         LoggedCall("01-02-94", "10:30", node, "ANN WILSON",
                    {LineWith({{1, "10:31"}, {7, "Caller Security"}, {24, "20"}}),
                     LineWith({{1, "10:35"}, {7, "(U) PHOTOS.ZIP"}, {20, "CPS=1702"}}),
                     LineWith({{1, "10:40"}, {7, "(D) BBSNEWS.ZIP"}, {20, "CPS=1650"}}),
                     EventLine("Page Sysop"), EventLine("Comment Left"),
                     LineWith({{1, "10:58"}, {7, "Minutes Used"}, {20, " 28"}})},
                    "14400", last_call_ends_normally);
}

TEST(IntakeTest, TheLastCallOfAMultiCallLogIsRecorded) {
  // The node is written into the log and also passed to the run, so the two must agree; each node
  // gets an installation of its own.
  for (int node : {0, 3}) {
    SCOPED_TRACE(node);
    Installation install;
    install.Log(MorningLog(node));
    RunPlain(install.Run(std::to_string(node), "1994-01-02 11:00:00"));
    std::vector<CallRecord> records = ReadRecords(install.dir.File("QUILMA.DB"));
    // The log holds three calls, but a run records just the last one.
    ASSERT_EQ(records.size(), 1u);
    // 37800 is the call's start in seconds after midnight: 10:30 gives 10 * 3600 + 30 * 60.
    CallRecord expected = MakeRecord("ANN WILSON", 37800, 1, 5116);
    expected.Security.Put("20");
    expected.Uploads = 1;
    expected.Downloads = 1;
    expected.Pages = 1;
    // This one comes from the "Comment Left" event; the call has no "Message Left" line.
    expected.Messages = 1;
    expected.Minutes = 28;
    // The whole record is compared, so a field not set above must still hold what MakeRecord gave
    // it.
    EXPECT_EQ(records[0], expected);
  }
}

TEST(IntakeTest, ACallCutByCarrierLossCountsToTheEndOfTheLog) {
  Installation install;
  // The blanks have no line end: the run must cope with a last line that stops midway.
  install.Log(MorningLog(3, /*last_call_ends_normally=*/false) + EventLine("Carrier Lost") +
              std::string(30, ' '));  // the host's half-written line
  RunPlain(install.Run("3", "1994-01-02 11:00:00"));
  std::vector<CallRecord> records = ReadRecords(install.dir.File("QUILMA.DB"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Flags.Text(), "..C");
  // The call starts at 10:30 and its "Minutes Used" event, stamped 10:58, says 28, so both ways of
  // counting agree.
  EXPECT_EQ(records[0].Minutes, 28);
}

// After a rotation (logrotate's create or copytruncate, or a host that starts its log
// afresh) the log begins with the next call's separator on its first line: that call, and
// each one after it, is recorded like any other.
TEST(IntakeTest, ALogBegunAfreshRecordsItsFirstCall) {
  // LogPreamble is left out on purpose, so nothing stands before the first call.
  const std::string first = LoggedCall("01-02-94", "08:12", 3, "PETER BROWN");
  const std::string second = LoggedCall("01-02-94", "09:40", 3, "JOHN SMITH");
  struct Case {
    std::string name;
    std::string log;
    std::vector<std::string> recorded;
  } cases[] = {
      {"the first call after a rotation", first, {"PETER BROWN"}},
      {"the second call after it", first + second, {"JOHN SMITH"}},
      {"a first call cut by carrier loss",
       LoggedCall("01-02-94", "08:12", 3, "PETER BROWN", {}, "14400", false),
       {"PETER BROWN"}},
  };
  // Each case starts from a new installation and runs once. With both calls in the log the list is
  // therefore JOHN SMITH alone; PETER BROWN's call would have needed a run of its own before the
  // second was logged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation install;
    install.Log(c.log);
    RunPlain(install.Run("3", "1994-01-02 11:00:00"));
    std::vector<std::string> names;
    for (const CallRecord& r : ReadRecords(install.dir.File("QUILMA.DB"))) {
      names.emplace_back(TrimBlanks(r.CallerName.Text()));
    }
    EXPECT_EQ(names, c.recorded);
  }
}

TEST(IntakeTest, ALogWithoutACallRecordsNothing) {
  for (const std::string& log :
       {std::string(), LogPreamble() + SeparatorLine(),
        LogPreamble() + SeparatorLine() + EventLine("Some event") + SeparatorLine()}) {
    Installation install;
    install.Log(log);
    Screen screen = RunInTerminal(install.Run("3"));
    // Rows 5 and 6, where the exclusion check reports, stay empty: without a caller the run ends
    // before it.
    EXPECT_EQ(screen.RowsShown(), (std::vector<int>{1, 2, 4}));
    EXPECT_FALSE(PathExists(install.dir.File("QUILMA.DB")));
    EXPECT_FALSE(PathExists(install.dir.File("BULLETIN")));
  }
}

TEST(IntakeTest, AnExcludedCallerTouchesNoFile) {
  Installation install;
  install.Log(MorningLog(3));
  // The blanks around ANN WILSON must not prevent the match. PETER BROWN is listed too, but row 6
  // must name the last caller.
  WriteFile(install.dir.File("TCAN"), "PETER BROWN\r\n  ANN WILSON  \r\n");
  // 29520 is 08:12 in seconds: 8 * 3600 + 12 * 60.
  const std::string records = RecordsFile({MakeRecord("PETER BROWN", 29520, 1, 5116)});
  WriteFile(install.dir.File("QUILMA.DB"), records);
  WriteFile(install.dir.File("BULLETIN"), "yesterday's bulletin\r\n");
  // The clock is a day past the stored record, which leaves a finished day in the database; the
  // checks below want it neither exported nor altered.
  Screen screen = RunInTerminal(install.Run("3", "1994-01-03 11:00:00"));
  EXPECT_EQ(screen.exit_code, 0);
  EXPECT_EQ(screen.RowsShown(), (std::vector<int>{1, 2, 4, 5, 6}));
  EXPECT_EQ(screen.Row(5), "Checking  TCAN exclusions .");
  EXPECT_EQ(screen.Row(6), "CALLER ANN WILSON excluded ....");
  EXPECT_EQ(screen.Colour(6, 1), kSgrLightGreen);
  EXPECT_EQ(screen.cursor_row, 1);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(ReadFile(install.dir.File("QUILMA.DB")), records);  // not even rolled over
  EXPECT_EQ(ReadFile(install.dir.File("BULLETIN")), "yesterday's bulletin\r\n");
  EXPECT_FALSE(PathExists(install.dir.File("01-02-94.CDF")));
}

TEST(IntakeTest, ANameNeverActsOnTheSysopsTerminal) {
  Installation install;
  // ESC [2J is the terminal sequence that clears the screen. The log and the exclusion list hold
  // the same raw bytes, so the caller is excluded and the name gets printed.
  install.Log(LogPreamble() + LoggedCall("01-02-94", "10:30", 3, "EVIL\x1B[2JGUY"));
  WriteFile(install.dir.File("TCAN"), "EVIL\x1B[2JGUY\r\n");
  Screen screen = RunInTerminal(install.Run("3"));
  // Had the terminal obeyed the sequence, the rows printed before the name would be gone.
  EXPECT_EQ(screen.RowsShown(), (std::vector<int>{1, 2, 4, 5, 6}));
  EXPECT_EQ(screen.Row(6), "CALLER EVIL\u2190[2JGUY excluded ....");
  PlainRun plain = RunPlain(install.Run("3"));
  EXPECT_NE(plain.output.find("CALLER EVIL\u2190[2JGUY excluded ....\n"), std::string::npos);
  HostRun raw = install.Run("3");
  // A C locale has no arrow to print, so "?" must stand in for the ESC. The replacement matches
  // the exact entry "LANG=C.UTF-8"; if the environment spelled it otherwise, the run would keep
  // its locale and the check below would fail.
  std::replace(raw.parent_env.begin(), raw.parent_env.end(), std::string("LANG=C.UTF-8"),
               std::string("LANG=C"));
  EXPECT_NE(RunPlain(raw).output.find("CALLER EVIL?[2JGUY excluded ....\n"), std::string::npos);
}

TEST(IntakeTest, WithoutAnExclusionListEveryCallerIsRecorded) {
  Installation install;
  install.Log(MorningLog(3));
  Screen screen = RunInTerminal(install.Run("3"));
  // The check is announced even though this test writes no TCAN file.
  EXPECT_EQ(screen.Row(5), "Checking  TCAN exclusions .");
  EXPECT_EQ(install.RecordedName(), "ANN WILSON");
}

}  // namespace
}  // namespace trovex::testing

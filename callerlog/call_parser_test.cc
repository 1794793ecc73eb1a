/*
 * Exercises ParseLastCall by writing small caller logs to a temporary folder, parsing them and
 * comparing what the record then holds. The table tests pass a list of lines through Parse, which
 * adds the leading lines, checks that the outcome is no failure and hands back the record; the
 * first two tables flatten that record with Summary so that one string covers name, speed,
 * security, counters and flags. The tests for missing logs, failing reads and half-written logs
 * call the parser directly, since they need their own file system, path or start record. The last
 * one also runs FindLastCallStart, so the search and the parse are checked as a pair.
 */
#include "callerlog/call_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calldb/day_number.h"
#include "callerlog/last_call.h"
#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::EventLine;
using testing::FirstLine;
using testing::LineWith;
using testing::LogLine;
using testing::LogPreamble;
using testing::SeparatorLine;
using testing::TempDir;
using testing::WriteFile;

// The parsed call in one line: name|baud|security|downloads uploads messages pages minutes|flags.
std::string Summary(const CallRecord& r) {
  // Only the name is trimmed. Speed, security and flags keep their padding, so expected strings
  // must spell out the blanks: a speed of 2400 reads "2400  " in its 6 bytes and an unset security
  // reads as three blanks.
  return std::string(TrimBlanks(r.CallerName.Text())) + "|" + std::string(r.Baud.Text()) + "|" +
         std::string(r.Security.Text()) + "|" + std::to_string(r.Downloads) + " " +
         std::to_string(r.Uploads) + " " + std::to_string(r.Messages) + " " +
         std::to_string(r.Pages) + " " + std::to_string(r.Minutes) + "|" +
         std::string(r.Flags.Text());
}

// Parses a log of a preamble line, a separator and the given lines, from the separator on.
CallRecord Parse(const std::vector<std::string>& lines, int16_t node = 3, int32_t start = 2) {
  // Records count from 1: the preamble is record 1, the separator record 2 and the first given
  // line record 3. The default start of 2 therefore makes every such parse step over a separator
  // before it meets a first line.
  TempDir dir;
  std::string log = LogPreamble() + SeparatorLine();
  for (const std::string& line : lines) log += line;
  WriteFile(dir.File("CALLER"), log);
  CallRecord record;
  // The parser resets the whole record and puts only Calls back, so a value other than the default
  // is needed here to notice if that restoring is lost.
  record.Calls = 77;
  // An EXPECT and not an ASSERT, because gtest's fatal assertions return without a value and so
  // cannot stand in a function that returns a record. The check also covers the "*" cases: a log
  // without a usable call is still no failure.
  EXPECT_FALSE(ParseLastCall(SystemFileSystem(), dir.File("CALLER"), start, node, &record).failed);
  EXPECT_EQ(record.Calls, 77);  // never touched
  return record;
}

const std::string kFirst = FirstLine("01-02-94", "14:05", 3, "JOHN SMITH", "14400");
// Ends after the security column, so that a case only has to append its counters and flags.
const std::string kJohn = "JOHN SMITH|14400 |   |";

// Node 0 takes the name from column 17 and nodes 1 to 9 from column 21, which is why node 0 reads
// "[3] " as part of the name. The flags tell how far a parse without a call got: "..." is set once
// a first line is found, even if its name is then refused, while three blanks mean that no first
// line was met. Without a ")" the speed runs to the end of the line, and only the field's 6 bytes
// limit it.
TEST(ParseLastCallTest, TheFirstLine) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    int16_t node;
    std::string summary;
  } cases[] = {
      {"multi-node layout, node 3", {kFirst}, 3, kJohn + "0 0 0 0 0|..."},
      {"multi-node layout read by node 0", {kFirst}, 0, "[3] JOHN SMITH|14400 |   |0 0 0 0 0|..."},
      {"single-node layout, node 0",
       {FirstLine("01-02-94", "14:05", 0, "JOHN SMITH", "2400")},
       0,
       "JOHN SMITH|2400  |   |0 0 0 0 0|..."},
      {"negative node takes no name", {kFirst}, -1, "*|      |   |0 0 0 0 0|..."},
      {"name cut at 25 bytes",
       {FirstLine("01-02-94", "14:05", 3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "14400")},
       3,
       "ABCDEFGHIJKLMNOPQRSTUVWXY|14400 |   |0 0 0 0 0|..."},
      {"name of blanks only",
       {FirstLine("01-02-94", "14:05", 3, "   ", "14400")},
       3,
       "*|      |   |0 0 0 0 0|..."},
      {"\"(\" in the name's first column",
       {LineWith({{1, "01-02-94  14:05 [3] (14400)"}})},
       3,
       "*|      |   |0 0 0 0 0|..."},
      {"no \"(\"",
       {LineWith({{1, "01-02-94  14:05 [3] JOHN SMITH 14400"}})},
       3,
       "*|      |   |0 0 0 0 0|..."},
      {"empty speed",
       {FirstLine("01-02-94", "14:05", 3, "JOHN SMITH", "")},
       3,
       "JOHN SMITH|      |   |0 0 0 0 0|..."},
      {"long speed cut at 6",
       {FirstLine("01-02-94", "14:05", 3, "JOHN SMITH", "115200/ARQ")},
       3,
       "JOHN SMITH|115200|   |0 0 0 0 0|..."},
      {"no \")\"",
       {LineWith({{1, "01-02-94  14:05 [3] JOHN SMITH (96"}})},
       3,
       "JOHN SMITH|96    |   |0 0 0 0 0|..."},
      {"new user on the first line",
       {FirstLine("01-02-94", "14:05", 3, "JOHN SMITH", "14400", " * NEW USER *")},
       3,
       kJohn + "0 0 0 0 0|N.."},
      {"new user on a later line", {kFirst, EventLine("* NEW USER *")}, 3, kJohn + "0 0 0 0 0|..."},
      {"\"Off\" in a name is no first line",
       {FirstLine("01-02-94", "13:00", 3, "ANN Offley", "2400"), kFirst},
       3,
       kJohn + "0 0 0 0 0|..."},
      {"column 3 not \"-\"",
       {LineWith({{1, "01/02/94  14:05 [3] ANN (2400)"}}), kFirst},
       3,
       kJohn + "0 0 0 0 0|..."},
      {"keywords before the first line count nothing",
       {EventLine("Page Message Left Carrier Lost"), LogLine("*  Minutes Used  40"), kFirst},
       3,
       kJohn + "0 0 0 0 0|..."},
      {"only separators after the start",
       {SeparatorLine(), SeparatorLine()},
       3,
       "*|      |   |0 0 0 0 0|   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Summary(Parse(c.lines, c.node)), c.summary);
  }
}

TEST(ParseLastCallTest, DateAndLoginTime) {
  CallRecord r = Parse({kFirst});
  // The number fits January 2, 1994 with January 1, 1980 as day 1: 14 years of 365 days and 4 leap
  // days make 5114, and 2 more give 5116.
  EXPECT_EQ(r.CallDay, 5116);
  // 14 * 3600 + 5 * 60 = 50700; the log has no seconds, so the parser appends ":00" before
  // converting.
  EXPECT_EQ(r.LoginTime, 50700);
  CallRecord bad = Parse({FirstLine("1x-02-94", "14:05", 3, "JOHN SMITH", "14400")});
  // An unreadable date does not cost the call its name: the line still counts as a first line
  // because its column 3 is "-", and only the day is marked invalid.
  EXPECT_EQ(bad.CallDay, kInvalidDayNumber);
  EXPECT_EQ(TrimBlanks(bad.CallerName.Text()), "JOHN SMITH");
}

TEST(ParseLastCallTest, NoStartOrNoLogIsNoCall) {
  // The log does hold a call here, yet start record 0 keeps the parser from reading it. The flags
  // stay blank because they are set only after a first line is found.
  EXPECT_EQ(Summary(Parse({kFirst}, 3, /*start=*/0)), "*|      |   |0 0 0 0 0|   ");
  TempDir dir;
  // A path with nothing there and a path that is a folder both count as having no log, which is no
  // call and not a failure.
  for (const std::string& none : {std::string("/nonexistent/CALLER"), dir.path()}) {
    CallRecord r;
    EXPECT_FALSE(ParseLastCall(SystemFileSystem(), none, 2, 3, &r).failed) << none;
    EXPECT_EQ(TrimBlanks(r.CallerName.Text()), "*");
  }
}

// A read that fails anywhere in the call is a failure with no call, never one with its
// counters cut short; the call here is longer than one block of reading.
TEST(ParseLastCallTest, AFailedReadIsAFailureAndNoCall) {
  TempDir dir;
  const std::vector<std::string> pages(1500, EventLine("Page"));
  const std::string log =
      LogPreamble() + testing::LoggedCall("01-02-94", "08:12", 3, "PETER BROWN", pages);
  WriteFile(dir.File("CALLER"), log);
  const int64_t size = static_cast<int64_t>(log.size());
  // The faults start at the first byte, at byte 64, far into the Page lines, in the last 64 bytes
  // and at the very end. The last offset is the control: no byte of the log lies at or after it,
  // so the parse must succeed.
  for (int64_t from : {int64_t{0}, int64_t{64}, int64_t{64 * 1200}, size - 64, size}) {
    testing::FaultyFileSystem files;
    files.fail_reads_of = "CALLER";
    files.fail_reads_from = from;
    CallRecord r;
    const LogOutcome outcome = ParseLastCall(files, dir.File("CALLER"), 2, 3, &r);
    const std::string name(TrimBlanks(r.CallerName.Text()));
    EXPECT_EQ(outcome.failed, from < size) << from;
    if (from < size) {
      EXPECT_EQ(name, "*") << from;
    } else {
      EXPECT_EQ(name, "PETER BROWN");
      // The full count shows that no line was lost or counted twice where one block of reading
      // meets the next.
      EXPECT_EQ(r.Pages, 1500);
    }
  }
}

// Each keyword is searched from a fixed column on, with case significant, and adds at most 1 per
// line. In "(D) A.ZIP CPS=1650" the "CPS=" starts at column 17, before 20, so no download counts;
// in "91234" placed at column 19, columns 20 to 22 hold 123. "Off Normally" ends the call even on
// a "*" line, because the loop tests for it before skipping lines. The second flag is shared by
// password failure and access denied, so the later line wins.
TEST(ParseLastCallTest, TheCallsLines) {
  const std::string page = EventLine("Page");
  struct Case {
    std::string name;
    std::vector<std::string> events;
    std::string counts_and_flags;  // after the name, speed and security
  } cases[] = {
      {"nothing happened", {}, "0 0 0 0 0|..."},
      {"ends at \"Off Normally\"", {page, EventLine("Off Normally"), page}, "0 0 0 1 0|..."},
      {"\"Off Normally\" on a \"*\" line",
       {page, LogLine("*** Off Normally"), page},
       "0 0 0 1 0|..."},
      {"a later call's lines count nothing",
       {EventLine("Off Normally"), SeparatorLine(),
        FirstLine("01-02-94", "15:00", 3, "OTHER", "2400"), page},
       "0 0 0 0 0|..."},
      {"separators do not end it", {page, SeparatorLine(), page}, "0 0 0 2 0|..."},
      {"another first line does not end it",
       {FirstLine("01-02-94", "15:00", 3, "OTHER Page", "2400"), page},
       "0 0 0 2 0|..."},
      {"\"(X)\" lines are skipped",
       {EventLine("(X) Page Message Left Carrier Lost")},
       "0 0 0 0 0|..."},
      {"\"*** Packing\" lines are skipped",
       {EventLine("*** Packing Page Carrier Lost")},
       "0 0 0 0 0|..."},
      {"\"Page\" inside a word", {EventLine("Homepage FrontPage")}, "0 0 0 1 0|..."},
      {"\"PAGE\" and \"page\"", {EventLine("PAGE"), EventLine("page")}, "0 0 0 0 0|..."},
      {"\"Page\" before column 7", {LineWith({{1, "Page"}})}, "0 0 0 0 0|..."},
      {"chat and page on one line", {EventLine("Sysop CHAT active Page")}, "0 0 0 1 0|..."},
      {"message and comment on one line",
       {EventLine("Message Left Comment Left")},
       "0 0 1 0 0|..."},
      {"download with CPS= from column 20",
       {LineWith({{7, "(D) FILE.ZIP"}, {20, "CPS=1650"}})},
       "1 0 0 0 0|..."},
      {"download with CPS= before column 20",
       {LineWith({{7, "(D) A.ZIP CPS=1650"}})},
       "0 0 0 0 0|..."},
      {"Qmail download completed",
       {LineWith({{7, "(D) Qmail packet"}, {40, "Completed"}})},
       "1 0 0 0 0|..."},
      {"Qmail download not completed", {LineWith({{7, "(D) Qmail packet"}})}, "0 0 0 0 0|..."},
      {"upload with CPS= from column 20",
       {LineWith({{7, "(U) FILE.ZIP"}, {20, "CPS=1650"}})},
       "0 1 0 0 0|..."},
      {"Qmail upload completed",
       {LineWith({{7, "(U) Qmail packet"}, {40, "Completed"}})},
       "0 0 0 0 0|..."},
      {"minutes: the later line stands",
       {LineWith({{7, "Minutes Used"}, {20, " 47"}}), LineWith({{7, "Minutes Used"}, {20, "  3"}})},
       "0 0 0 0 3|..."},
      {"minutes: exactly columns 20 to 22",
       {LineWith({{7, "Minutes Used"}, {19, "91234"}})},
       "0 0 0 0 123|..."},
      {"carrier lost", {EventLine("Carrier Lost")}, "0 0 0 0 0|..C"},
      {"a call cut by carrier loss at the end of the file",
       {EventLine("Message Left"), EventLine("Carrier Lost")},
       "0 0 1 0 0|..C"},
      {"password failure", {EventLine("Password Failure")}, "0 0 0 0 0|.P."},
      {"password failure then access denied",
       {EventLine("Password Failure"), EventLine("Access Denied")},
       "0 0 0 0 0|.A."},
      {"access denied then password failure",
       {EventLine("Access Denied"), EventLine("Password Failure")},
       "0 0 0 0 0|.P."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = {kFirst};
    lines.insert(lines.end(), c.events.begin(), c.events.end());
    std::string summary = Summary(Parse(lines));
    // The summary ends in "|" and three flag bytes, so its last "|" is at size - 4. Searching
    // backwards from size - 5 passes over that one and finds the "|" before the counters, leaving
    // for example "0 0 0 1 0|...".
    EXPECT_EQ(summary.substr(summary.rfind('|', summary.size() - 5) + 1), c.counts_and_flags);
  }
}

// "Ukn", "Den" and "Exd" all have the numeric value 0, so a later "Time Limit Exceeded" replaces
// each of them, while a level such as 20 keeps both the security and the flags as they are. Within
// one line the order of the parser's tests decides: password failure, then access denied, then
// time limit, which is how a line with the first two ends as "Den" and "A".
TEST(ParseLastCallTest, SecurityAndTheFlagsItGoesWith) {
  auto security = [](std::string_view level) {
    // Column 24 is the first of the three columns, 24 to 26, that the parser copies as the level.
    return LineWith({{7, "Caller Security"}, {24, level}});
  };
  struct Case {
    std::string name;
    std::vector<std::string> events;
    std::string security_and_flags;
  } cases[] = {
      {"none", {}, "   |...|"},
      {"a level", {security("20")}, "20 |...|"},
      {"three digits", {security("255")}, "255|...|"},
      {"zero", {security("0")}, "Ukn|...|"},
      {"blanks", {security("   ")}, "Ukn|...|"},
      {"letters", {security("ab")}, "Ukn|...|"},
      {"access denied", {EventLine("Access Denied")}, "Den|.A.|"},
      {"access denied, then time limit exceeded",
       {EventLine("Access Denied"), EventLine("Time Limit Exceeded")},
       "Exd|.E.|"},
      {"time limit exceeded at no level", {EventLine("Time Limit Exceeded")}, "Exd|.E.|"},
      {"time limit exceeded after a level",
       {security("20"), EventLine("Time Limit Exceeded")},
       "20 |...|"},
      {"time limit exceeded after level 0",
       {security("0"), EventLine("Time Limit Exceeded")},
       "Exd|.E.|"},
      {"one line: access denied and time limit exceeded",
       {EventLine("Access Denied Time Limit Exceeded")},
       "Exd|.E.|"},
      {"one line: password failure and access denied",
       {EventLine("Password Failure Access Denied")},
       "Den|.A.|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = {kFirst};
    lines.insert(lines.end(), c.events.begin(), c.events.end());
    CallRecord r = Parse(lines);
    EXPECT_EQ(std::string(r.Security.Text()) + "|" + std::string(r.Flags.Text()) + "|",
              c.security_and_flags);
  }
}

// New user and carrier loss use the first and third flag, so neither overwrites the other; the
// second keeps its ".".
TEST(ParseLastCallTest, NewUserWhoseCarrierWasLost) {
  CallRecord r = Parse({FirstLine("01-02-94", "14:05", 3, "JOHN SMITH", "14400", " * NEW USER *"),
                        EventLine("Carrier Lost")});
  EXPECT_EQ(r.Flags.Text(), "N.C");
}

// The host may be writing the log while the node reads it: whatever length the log has when
// it is read, the search and the parser give one of the logged calls, whole so far, or none.
TEST(ParseLastCallTest, ALogCutAtAnyLengthGivesALoggedCallOrNone) {
  const std::string log =
      LogPreamble() +
      testing::LoggedCall("01-02-94", "08:12", 3, "PETER BROWN", {EventLine("Page")}) +
      testing::LoggedCall("01-02-94", "09:40", 3, "JOHN SMITH", {EventLine("Message Left")},
                          "2400");
  TempDir dir;
  // The bound is inclusive so that the complete log is tried as well as the empty one and every
  // cut inside a line.
  for (size_t length = 0; length <= log.size(); ++length) {
    WriteFile(dir.File("CALLER"), log.substr(0, length));
    CallRecord r;
    ParseLastCall(SystemFileSystem(), dir.File("CALLER"),
                  FindLastCallStart(SystemFileSystem(), dir.File("CALLER")).record, 3, &r);
    const std::string name(TrimBlanks(r.CallerName.Text()));
    ASSERT_TRUE(name == "*" || name == "PETER BROWN" || name == "JOHN SMITH") << length;
    // Each call logs one event, a page in the first and a message in the second. A sum of 2 would
    // mean that lines of both calls were counted into one record.
    ASSERT_LE(r.Pages + r.Messages, 1) << length;
  }
}

}  // namespace
}  // namespace trovex

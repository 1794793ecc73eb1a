// The day rollover through the real binary, with the clock set by faketime: the finished
// day's export file and the emptied call database at the first call of a new day.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "calldb/day_number.h"
#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex::testing {
namespace {

using namespace std::string_literals;

// The SAMPLE CALLER of the export's documentation: called twice on 01-01-94.
CallRecord SampleCaller(int16_t call_day) {
  CallRecord r = MakeRecord("SAMPLE CALLER", 37800, 2, call_day);
  r.Baud.Put("14400");
  r.Security.Put("20");
  r.Uploads = 1;
  r.Minutes = 35;
  r.Flags.Put("N..");
  return r;
}

const std::string kSampleLines =
    "\"SAMPLE CALLER\",2,\"01-01-94\",\"10:30\",\"14400\",\"20\",1,0,0,0,35,\" \",\" \",\"N\"\r\n"
    "\"TOTALS FOR 01-01-94\",2,35,1,0,0,0,0,0,1\r\n";

// An installation whose node 3 has just had a call on the given day.
class Board : public Installation {
 public:
  explicit Board(const std::string& log_date) {
    Log(LogPreamble() +
        LoggedCall(log_date, "14:05", 3, "NEW CALLER", {EventLine("Minutes Used  9", "14:14")}));
  }
  PlainRun RunAt(const std::string& when) const { return RunPlain(Run("3", when)); }
  void Database(const std::vector<CallRecord>& records) const {
    WriteFile(dir.File("QUILMA.DB"), RecordsFile(records));
  }
  std::string Export(const std::string& day) const {
    std::string path = dir.File(day + ".CDF");
    return PathExists(path) ? ReadFile(path) : "(none)";
  }
};

TEST(RolloverTest, TheFirstCallOfANewDayExportsTheFinishedDayAndStartsAfresh) {
  Board board("01-02-94");
  board.Database({SampleCaller(5115)});
  EXPECT_EQ(board.RunAt("1994-01-02 14:15:00").exit_code, 0);
  EXPECT_EQ(board.Export("01-01-94"), kSampleLines);
  EXPECT_EQ(board.RecordedNames(), std::vector<std::string>{"NEW CALLER"});
  EXPECT_EQ(ReadRecords(board.dir.File("QUILMA.DB"))[0].CallDay, 5116);
}

// A run killed after the finished day's export was written, before the database was emptied,
// and the next call days later: the note finishes the day in the file it was written to, dated
// as it was, once; no later day's export takes its calls, and the file is never left empty.
TEST(RolloverTest, AnExportCutShortIsFinishedInItsOwnFileDaysLater) {
  constexpr const char* kStrace = "/usr/bin/strace";
  if (!PathExists(kStrace)) GTEST_SKIP() << "strace is not installed";
  struct Case {
    std::string name;
    std::string call;  // the system call that kills the run
    std::string file;
  } cases[] = {
      {"killed at the export's sync", "fsync", "01-01-94.CDF"},
      {"killed at the emptying", "ftruncate", "QUILMA.DB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board("01-02-94");
    board.Database({SampleCaller(5115)});
    HostRun killed = board.Run("3", "1994-01-02 14:15:00");
    killed.args = {"-qq", "-o", "/dev/null", "-P", board.dir.File(c.file),
                   "-e", "inject=" + c.call + ":signal=KILL", TrovexBinary(), "TROVEX.CFG"};
    killed.parent_env = TracedNodeEnvironment("3");
    killed.program = kStrace;
    killed.discard_stderr = true;
    RunPlain(killed);
    ASSERT_EQ(board.RecordedNames(), std::vector<std::string>{"SAMPLE CALLER"});
    board.Log(LogPreamble() + LoggedCall("01-05-94", "09:00", 3, "LATER CALLER"));
    EXPECT_EQ(board.RunAt("1994-01-05 09:10:00").exit_code, 0);
    EXPECT_EQ(board.Export("01-01-94"), kSampleLines);
    EXPECT_EQ(board.Export("01-04-94"), "(none)");
    EXPECT_EQ(board.RecordedNames(), std::vector<std::string>{"LATER CALLER"});
    EXPECT_FALSE(PathExists(board.dir.File("QUILMA.JNL")));
  }
}

// A reader of the history holding the finished day's export file as the day's first call
// comes: the run lets the database go, waits for the export as for the database, and exports
// the day once it is let go; held past the tries, the call waits (ERROR 1) and nothing of the
// day is lost or written twice.
TEST(RolloverTest, AReaderAtTheExportCostsNoCall) {
  struct Case {
    std::string name;
    int hold_ms;  // the reader's hold; the tries take about two seconds
    std::vector<std::string> recorded;
    std::string exported;
  } cases[] = {
      {"let go within the tries", 500, {"NEW CALLER"}, kSampleLines},
      {"held past them", 8000, {"SAMPLE CALLER"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board("01-02-94");
    board.Database({SampleCaller(5115)});
    WriteFile(board.dir.File("01-01-94.CDF"), "");  // begun, as by another node's first try
    HeldFile reader(board.dir.File("01-01-94.CDF"), "shared", c.hold_ms);
    const PlainRun run = board.RunAt("1994-01-02 14:15:00");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(board.RecordedNames(), c.recorded);
    EXPECT_EQ(board.Export("01-01-94"), c.exported);
    EXPECT_EQ(c.exported.empty(), run.output.find("ERROR 1") != std::string::npos) << run.output;
  }
}

// A clock set wrong and then set right leaves records dated past the day they will be exported
// as, or exports dated ahead. The run's day rules stay (a day check that stopped at a wrong
// date would never export again); --check foretells what the next runs do with them, naming
// the files, and the runs then do it.
TEST(RolloverTest, TheCheckForetellsWhatTheRunsDoWithAWrongClocksDays) {
  struct Then {
    std::string log_date, when;  // the next call's date in the log, and the run's clock
  };
  struct Case {
    std::string name;
    std::vector<CallRecord> records;
    std::string extra_export;  // a file left in the work directory, or ""
    std::string foretold;
    std::vector<Then> runs;
    std::string export_day;  // the export that then holds the records
    std::vector<std::string> exported;
  } cases[] = {
      {"a clock a year behind, set right",
       {MakeRecord("JOHN SMITH", 36000, 1, 5116), MakeRecord("SET BACK", 40000, 1, 4751)},
       "",
       "1 record(s) are dated today or later (up to 01-02-94), but the last one is from "
       "01-02-93, a clock set back: the next call exports them all to FOLDER/01-01-94.CDF",
       {{"01-02-94", "1994-01-02 14:15:00"}},
       "01-01-94",
       {"JOHN SMITH", "SET BACK"}},
      {"a clock a month ahead, set right",
       {MakeRecord("AHEAD", 36000, 1, 5146)},
       "",
       "the last record is from 02-01-94, later than today (01-02-94): a clock was ahead",
       {{"01-02-94", "1994-01-02 14:15:00"}, {"01-03-94", "1994-01-03 09:00:00"}},
       "01-02-94",
       {"AHEAD", "NEW CALLER"}},
      {"this node's clock a day behind",
       {MakeRecord("AHEAD", 36000, 1, 5117)},
       "",
       "the last record is from 01-03-94, later than today (01-02-94): this node's clock is a "
       "day behind",
       {{"01-02-94", "1994-01-02 14:15:00"}, {"01-04-94", "1994-01-04 09:00:00"}},
       "01-03-94",
       {"AHEAD", "NEW CALLER"}},
      {"an export written while a clock was ahead",
       {MakeRecord("EARLY BIRD", 3600, 1, 5116)},
       "02-01-94.CDF",
       "FOLDER/02-01-94.CDF is dated today or later: a clock that was ahead wrote it",
       {},
       "",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board("01-02-94");
    board.Database(c.records);
    if (!c.extra_export.empty()) WriteFile(board.dir.File(c.extra_export), "");
    HostRun check = board.Run("3", "1994-01-02 14:00:00");
    check.args = {"--check", "TROVEX.CFG"};
    std::string said = RunPlain(check).output;
    for (size_t at; (at = said.find(board.dir.path())) != std::string::npos;) {
      said.replace(at, board.dir.path().size(), "FOLDER");
    }
    EXPECT_NE(said.find(c.foretold), std::string::npos) << said;
    std::string log = LogPreamble();
    for (const Then& run : c.runs) {
      log += LoggedCall(run.log_date, "08:00", 3,
                        run.log_date == "01-02-94" ? "NEW CALLER" : "NEXT DAY");
      board.Log(log);
      board.RunAt(run.when);
    }
    if (c.export_day.empty()) continue;
    const std::string exported = board.Export(c.export_day);
    for (const std::string& name : c.exported) {
      EXPECT_NE(exported.find("\"" + name + "\",1,\"" + c.export_day + "\""), std::string::npos)
          << name << " in " << c.export_day << ".CDF:\n" << exported;
    }
  }
}

// A node's last call run again after its day was exported: by the node's batch file starting
// trovex each morning without a new call, or by a node whose clock still reads the call's day
// after another node began the next one. It is a duplicate whichever export of its day, or of
// a later one, holds it: recorded once, in one export.
TEST(RolloverTest, ACallRunAgainAfterItsDayWasExportedIsADuplicate) {
  struct Run {
    std::string node, when;
  };
  struct Case {
    std::string name;
    std::vector<Run> runs;
  } cases[] = {
      {"the batch file's runs, morning after morning",
       {{"3", "2026-12-22 14:15:00"},
        {"3", "2026-12-23 08:00:00"},
        {"3", "2026-12-24 08:00:00"},
        {"3", "2026-12-28 08:00:00"}}},
      {"a run whose clock still reads the call's day",
       {{"3", "2026-12-22 23:59:00"}, {"4", "2026-12-23 00:05:00"}, {"3", "2026-12-22 23:59:30"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board("12-22-26");
    WriteConfig(board.dir.File("NODE4.CFG"), {.caller_log = board.dir.File("CALLER4"),
                                              .bulletin = board.dir.File("BULLETIN"),
                                              .work_directory = board.dir.path()});
    WriteFile(board.dir.File("CALLER4"),
              LogPreamble() + LoggedCall("12-23-26", "00:01", 4, "NODE FOUR"));
    for (const Run& run : c.runs) {
      HostRun host = board.Run(run.node, run.when);
      if (run.node == "4") host.args = {"NODE4.CFG"};
      RunPlain(host);
    }
    int recorded = 0;
    for (const std::string& name : board.RecordedNames()) recorded += name == "NEW CALLER";
    const std::optional<std::vector<std::string>> names =
        SystemFileSystem().FileNames(board.dir.path());
    ASSERT_TRUE(names.has_value());
    for (const std::string& name : *names) {
      if (name.size() != 12 || name.substr(8) != ".CDF") continue;
      for (size_t at = 0; (at = board.Export(name.substr(0, 8)).find("\"NEW CALLER\"", at)) !=
                          std::string::npos;
           ++at) {
        ++recorded;
      }
    }
    EXPECT_EQ(recorded, 1);
  }
}

TEST(RolloverTest, EdgeCases) {
  CallRecord flagged = SampleCaller(5115);
  flagged.Flags.Put("N.C");
  CallRecord wrapped = SampleCaller(5115);
  wrapped.Downloads = -5;
  CallRecord quoted = SampleCaller(5115);
  quoted.CallerName.Put("THE \"BOSS\"");
  struct Case {
    std::string name;
    std::vector<CallRecord> records;
    std::string export_before;  // "" for no export file
    std::string export_after;   // "(none)" when no file is written
    std::vector<std::string> names_after;
  } cases[] = {
      {"last record three days ago", {SampleCaller(5113)}, "", kSampleLines, {"NEW CALLER"}},
      {"last record today", {SampleCaller(5116)}, "", "(none)", {"SAMPLE CALLER", "NEW CALLER"}},
      {"last record on a later day",
       {SampleCaller(5200)},
       "",
       "(none)",
       {"SAMPLE CALLER", "NEW CALLER"}},
      {"empty database in the 1990s",
       {},
       "",
       "\"TOTALS FOR 01-01-94\",0,0,0,0,0,0,0,0,0\r\n",
       {"NEW CALLER"}},
      {"invalid last day", {SampleCaller(kInvalidDayNumber)}, "", kSampleLines, {"NEW CALLER"}},
      {"flags N.C",
       {flagged},
       "",
       "\"SAMPLE CALLER\",2,\"01-01-94\",\"10:30\",\"14400\",\"20\",1,0,0,0,35,\"C\",\" "
       "\",\"N\"\r\n"
       "\"TOTALS FOR 01-01-94\",2,35,1,0,0,0,1,0,1\r\n",
       {"NEW CALLER"}},
      {"negative counter",
       {wrapped},
       "",
       "\"SAMPLE CALLER\",2,\"01-01-94\",\"10:30\",\"14400\",\"20\",1,-5,0,0,35,\" \",\" "
       "\",\"N\"\r\n"
       "\"TOTALS FOR 01-01-94\",2,35,1,-5,0,0,0,0,1\r\n",
       {"NEW CALLER"}},
      {"quote in a name",
       {quoted},
       "",
       "\"THE \"\"BOSS\"\"\",2,\"01-01-94\",\"10:30\",\"14400\",\"20\",1,0,0,0,35,\" \",\" "
       "\",\"N\"\r\n"
       "\"TOTALS FOR 01-01-94\",2,35,1,0,0,0,0,0,1\r\n",
       {"NEW CALLER"}},
      {"export file ending in Ctrl-Z",
       {SampleCaller(5115)},
       "older\r\n\x1A\x1A",
       "older\r\n" + kSampleLines,
       {"NEW CALLER"}},
      {"second export of the same day",
       {SampleCaller(5115)},
       kSampleLines,
       kSampleLines + kSampleLines,
       {"NEW CALLER"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board("01-02-94");
    board.Database(c.records);
    if (!c.export_before.empty()) WriteFile(board.dir.File("01-01-94.CDF"), c.export_before);
    EXPECT_EQ(board.RunAt("1994-01-02 14:15:00").exit_code, 0);
    EXPECT_EQ(board.Export("01-01-94"), c.export_after);
    EXPECT_EQ(board.RecordedNames(), c.names_after);
  }
}

TEST(RolloverTest, FromTheYear2000OnAnEmptyDatabaseExportsNothing) {
  Board board(kFixtureDay.short_date);
  RunPlain(board.Run("3", kFixtureDay.At("14:15")));
  EXPECT_EQ(board.Export(kDayBefore.short_date), "(none)");
  EXPECT_EQ(board.RecordedNames(), std::vector<std::string>{"NEW CALLER"});
}

// The dates of a run come from the system clock: yesterday's last call is recorded by a
// run at yesterday's time, today's first call by a run at today's.
TEST(RolloverTest, DayChangesThroughTheRealClock) {
  struct Case {
    std::string yesterday, yesterday_clock, today, today_clock;
  } cases[] = {
      {"12-21-26", "2026-12-21 23:56:00", "12-22-26", "2026-12-22 00:01:00"},
      {"01-31-27", "2027-01-31 23:56:00", "02-01-27", "2027-02-01 09:00:00"},  // month end
      {"12-31-26", "2026-12-31 23:56:00", "01-01-27", "2027-01-01 00:00:30"},  // a new year
      {"02-28-28", "2028-02-28 23:56:00", "02-29-28", "2028-02-29 12:00:00"},  // the leap day
      {"02-29-28", "2028-02-29 23:56:00", "03-01-28", "2028-03-01 12:00:00"},  // and after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.today_clock);
    Board board(c.today);
    const std::string late_call =
        LogPreamble() +
        LoggedCall(c.yesterday, "23:50", 3, "LATE CALLER", {EventLine("Minutes Used  5", "23:55")});
    board.Log(late_call);
    board.RunAt(c.yesterday_clock);
    ASSERT_EQ(board.RecordedNames(), std::vector<std::string>{"LATE CALLER"});
    board.Log(late_call + LoggedCall(c.today, "14:05", 3, "NEW CALLER",
                                     {EventLine("Minutes Used  9", "14:14")}));
    board.RunAt(c.today_clock);
    EXPECT_EQ(board.Export(c.yesterday),
              "\"LATE CALLER\",1,\"" + c.yesterday +
                  "\",\"23:50\",\"14400\",\"\",0,0,0,0,5,\" \",\" \",\" \"\r\n"
                  "\"TOTALS FOR " +
                  c.yesterday + "\",1,5,0,0,0,0,0,0,0\r\n");
    EXPECT_EQ(board.RecordedNames(), std::vector<std::string>{"NEW CALLER"});
  }
}

// One run of the midnight cases: the call the host has just logged (none: the node's batch
// file starts trovex again with no new call), and the moment trovex starts.
struct MidnightRun {
  const FixtureDay* day = nullptr;  // the call's date; null for no new call
  std::string login, name;
  std::string clock;  // a moment, as FixtureDay::At gives it
  bool duplicate = false;
  int node = 3;  // node 2 has a caller log of its own on the same board
};

// An export file as the history reads it: its record lines' names in order, its blocks.
struct ExportRead {
  std::vector<std::string> names;
  int blocks = 0;
  bool operator==(const ExportRead&) const = default;
};

ExportRead ReadExport(const Board& board, const FixtureDay& day) {
  ExportRead read;
  const std::string path = board.dir.File(std::string(day.short_date) + ".CDF");
  const std::string text = PathExists(path) ? ReadFile(path) : "";
  for (size_t start = 0, end; start < text.size(); start = end + 2) {
    end = text.find("\r\n", start);
    const std::string line = text.substr(start, end - start);
    if (line.starts_with("\"TOTALS FOR ")) {
      ++read.blocks;
    } else {
      read.names.push_back(line.substr(1, line.find("\",") - 1));
    }
  }
  return read;
}

void PrintTo(const ExportRead& read, std::ostream* os) {
  *os << read.blocks << " block(s):";
  for (const std::string& name : read.names) *os << " " << name;
}

// The board's days D (kDayBefore), D + 1 (kFixtureDay) and D + 2 (kDayAfter), with runs whose
// dates move at midnight as the nodes of a board meet them. Each day's calls go out once, in
// that day's export: a call across midnight never sends the new day's calls into the finished
// day's, and a call the finished day's export holds is never recorded again.
TEST(RolloverTest, MidnightNeverMovesACallIntoAnotherDaysExportOrCountsItTwice) {
  const FixtureDay& d = kDayBefore;
  const FixtureDay& d1 = kFixtureDay;
  const FixtureDay& d2 = kDayAfter;
  const MidnightRun evening{&d, "21:30", "EVENING CALLER", d.At("21:45")};
  const MidnightRun morning{&d1, "08:30", "MORNING CALLER", d1.At("09:00")};
  const MidnightRun next_day{&d2, "10:00", "NEXT DAY", d2.At("10:10")};
  struct Case {
    std::string name;
    std::vector<MidnightRun> runs;
    ExportRead day, next;  // the exports of D and of D + 1
  } cases[] = {
      {"a call across midnight after another node began the new day",
       {evening,
        {&d1, "00:02", "EARLY BIRD", d1.At("00:05"), false, 2},
        {&d, "23:50", "LATE CALLER", d1.At("00:20")},
        morning,
        next_day},
       {{"EVENING CALLER"}, 1},
       {{"EARLY BIRD", "LATE CALLER", "MORNING CALLER"}, 1}},
      {"a run that read its clock before midnight, after another node began the new day",
       {evening,
        {&d1, "00:00", "EARLY BIRD", d1.At("00:01"), false, 2},
        {&d, "23:58", "LATE CALLER", d.At("23:59:59")},
        morning,
        next_day},
       {{"EVENING CALLER"}, 1},
       {{"EARLY BIRD", "LATE CALLER", "MORNING CALLER"}, 1}},
      {"a call across midnight that is the new day's first: a second block of its day",
       {evening, {&d, "23:50", "LATE CALLER", d1.At("00:20")}, morning, next_day},
       {{"EVENING CALLER", "LATE CALLER"}, 2},
       {{"MORNING CALLER"}, 1}},
      {"the batch file starting trovex again after midnight with no new call",
       {{&d, "23:59", "LAST CALLER", d.At("23:59:40")},
        {nullptr, "", "", d1.At("00:01"), true},
        morning,
        next_day},
       {{"LAST CALLER"}, 1},
       {{"MORNING CALLER"}, 1}},
      {"the same, a call across midnight exported in its day's second block",
       {evening,
        {&d, "23:50", "LATE CALLER", d1.At("00:20")},
        {nullptr, "", "", d1.At("00:30"), true},
        {&d1, "00:40", "EARLY BIRD", d1.At("00:45"), false, 2},
        {nullptr, "", "", d1.At("00:50"), true},
        next_day},
       {{"EVENING CALLER", "LATE CALLER"}, 2},
       {{"EARLY BIRD"}, 1}},
      {"the same after an idle day, the call exported under the day after its own",
       {{&d, "23:59", "LAST CALLER", d.At("23:59:40")},
        {nullptr, "", "", d2.At("00:01"), true},
        next_day},
       {{}, 0},
       {{"LAST CALLER"}, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board(d.short_date);
    WriteConfig(board.dir.File("NODE2.CFG"), {.caller_log = board.dir.File("CALLER2"),
                                              .bulletin = board.dir.File("BULLETIN"),
                                              .work_directory = board.dir.path()});
    std::string logs[] = {LogPreamble(), LogPreamble()};  // nodes 2 and 3
    for (const MidnightRun& run : c.runs) {
      SCOPED_TRACE(run.name.empty() ? "again at " + run.clock : run.name);
      std::string& log = logs[run.node - 2];
      if (run.day != nullptr) {
        log += LoggedCall(run.day->short_date, run.login, run.node, run.name,
                          {EventLine("Minutes Used  5", run.login)});
      }
      WriteFile(board.dir.File(run.node == 2 ? "CALLER2" : "CALLER"), log);
      HostRun host = board.Run(std::to_string(run.node), run.clock);
      if (run.node == 2) host.args = {"NODE2.CFG"};
      const PlainRun ran = RunPlain(host);
      EXPECT_EQ(ran.output.find("DUPLICATE record found") != std::string::npos, run.duplicate)
          << ran.output;
    }
    EXPECT_EQ(ReadExport(board, d), c.day);
    EXPECT_EQ(ReadExport(board, d1), c.next);
    // The history counts every caller's call once.
    const PlainRun history = RunPlain({.dir = board.dir.path(),
                                       .args = {"--history", ".", "--days", "3"},
                                       .parent_env = NodeEnvironment(""),
                                       .program = TrovexShowBinary()});
    const size_t top = history.output.find("callers by calls:\n");
    ASSERT_NE(top, std::string::npos) << history.output;
    const std::string by_calls =
        history.output.substr(top, history.output.find("callers by minutes") - top);
    std::vector<std::string> names = c.day.names;
    names.insert(names.end(), c.next.names.begin(), c.next.names.end());
    for (const std::string& name : names) {
      EXPECT_NE(by_calls.find(name + std::string(33 - name.size(), ' ') + "1\n"),
                std::string::npos)
          << by_calls;
    }
  }
}

}  // namespace
}  // namespace trovex::testing

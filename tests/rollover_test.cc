// The day rollover through the real binary, with the clock set by faketime: the finished
// day's export file and the emptied call database at the first call of a new day.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace trovex::testing

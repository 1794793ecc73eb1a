#include "calldb/late_call.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "calldb/day_number.h"
#include "calldb/export_line.h"
#include "calldb/rollover.h"
#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::FaultyFileSystem;
using testing::MakeRecord;
using testing::TempDir;
using testing::WriteFile;

constexpr int16_t kToday = 5116;  // 01-02-94

// Database day 5117 is tomorrow for 5116 and is taken; 5118 is past it and is ignored. In the last
// row 7305 is far past -29219 + 1, so the call keeps its own day although the database's number is
// the larger.
TEST(NewRecordDayTest, TheDatabasesDayNeverGoesBack) {
  struct Case {
    const char* name;
    int16_t call_day;
    std::optional<int16_t> database_day;
    int16_t stored;
    int16_t today = kToday;
  } cases[] = {
      {"an empty database: the call's own day", kToday - 1, std::nullopt, kToday - 1},
      {"a call of the database's day", kToday, kToday, kToday},
      {"a call of a later day than the database's", kToday, kToday - 1, kToday},
      {"a call across midnight after the new day began", kToday - 1, kToday, kToday},
      {"a clock read before midnight, the database on the next day", kToday, kToday + 1,
       kToday + 1},
      {"a date that does not convert", kInvalidDayNumber, kToday, kToday},
      {"a database dated past tomorrow sets no day", kToday, kToday + 2, kToday},
      {"the turn from 12-31-99 to 01-01-00", -29219, 7305, -29219, -29219},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NewRecordDay(c.call_day, c.database_day, c.today), c.stored);
  }
}

// The export of 01-01-94 (or of an earlier day, named so), looked at on 01-02-94 unless a row
// says otherwise.
TEST(FateOfLateCallTest, ACallTheFinishedDaysExportHoldsIsADuplicate) {
  const std::string exported =
      ExportRecordLine(MakeRecord("JOHN SMITH", 40000, 2, 5115), "01-01-94") + "\r\n" +
      ExportRecordLine(MakeRecord("LATE CALLER", 85800, 1, 5115), "01-01-94") + "\r\n" +
      ExportTotalsLine({}, "01-01-94") + "\r\n";
  struct Case {
    const char* name;
    std::optional<std::string> export_file;  // nullopt: none
    CallRecord call;
    const char* fault_opens_of;
    LateCallFate fate;
    const char* export_name = "01-01-94.CDF";
    const char* today = "01-02-94";
    std::optional<int16_t> database_day = std::nullopt;
  } cases[] = {
      {"held by the export", exported, MakeRecord("LATE CALLER", 85800, 1, 5115), "",
       LateCallFate::kExported},
      {"behind Ctrl-Z bytes", exported + "\x1A\x1A", MakeRecord("LATE CALLER", 85800, 1, 5115),
       "", LateCallFate::kExported},
      {"another login time", exported, MakeRecord("LATE CALLER", 85860, 1, 5115), "",
       LateCallFate::kRecord},
      {"another caller", exported, MakeRecord("EARLY CALLER", 85800, 1, 5115), "",
       LateCallFate::kRecord},
      {"no export", std::nullopt, MakeRecord("LATE CALLER", 85800, 1, 5115), "",
       LateCallFate::kRecord},
      {"dated today", exported, MakeRecord("LATE CALLER", 85800, 1, 5116), "",
       LateCallFate::kRecord},
      {"no date", exported, MakeRecord("LATE CALLER", 85800, 1, kInvalidDayNumber), "",
       LateCallFate::kExported},
      {"an export that cannot be opened", exported, MakeRecord("LATE CALLER", 85800, 1, 5115),
       ".CDF", LateCallFate::kNotRead},
      // Exported at the first call after a day without calls, or days later by a node whose
      // batch file starts trovex each morning: its day's export, or a later one, holds it.
      {"in the export of its own day, days ago", exported,
       MakeRecord("LATE CALLER", 85800, 1, 5110), "", LateCallFate::kExported, "12-27-93.CDF"},
      {"in a later day's export", exported, MakeRecord("LATE CALLER", 85800, 1, 5110), "",
       LateCallFate::kExported, "12-30-93.CDF"},
      {"only in an export before its own day", exported,
       MakeRecord("LATE CALLER", 85800, 1, 5115), "", LateCallFate::kRecord, "12-31-93.CDF"},
      // A run whose clock still reads the call's own day, after another node has exported it
      // and begun the next day in the database.
      {"its own day, the database a day on", exported, MakeRecord("LATE CALLER", 85800, 1, 5115),
       "", LateCallFate::kExported, "01-01-94.CDF", "01-01-94", 5116},
      {"its own day, the database on it", exported, MakeRecord("LATE CALLER", 85800, 1, 5115),
       "", LateCallFate::kRecord, "01-01-94.CDF", "01-01-94", 5115},
      {"its own day, the database dated far ahead", exported,
       MakeRecord("LATE CALLER", 85800, 1, 5115), "", LateCallFate::kRecord, "01-01-94.CDF",
       "01-01-94", 5145},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.export_file) WriteFile(dir.File(c.export_name), *c.export_file);
    FaultyFileSystem files;
    files.fail_opens_of = c.fault_opens_of;
    EXPECT_EQ(FateOfLateCall(files, dir.path() + "\\", c.today, c.database_day, c.call), c.fate);
  }
}

// A node's batch file meets the same old call every morning: the exports are looked in from
// the call's own day on, so the one that holds it is the first read, however many came after.
TEST(FateOfLateCallTest, AnOldCallIsLookedForFromItsOwnDayOn) {
  TempDir dir;
  const int16_t call_day = kToday - 30;
  for (int16_t day = call_day; day < kToday; ++day) {
    const std::string date = DayNumberToDate(day);
    const CallRecord other = MakeRecord("ANOTHER CALLER", 40000, 1, day);
    WriteFile(dir.File(ToShortDate(date) + ".CDF"),
              ExportRecordLine(day == call_day ? MakeRecord("OLD CALLER", 36000, 1, day) : other,
                               ToShortDate(date)) +
                  "\r\n");
  }
  FaultyFileSystem files;
  files.watch = ".CDF";
  EXPECT_EQ(FateOfLateCall(files, dir.path() + "\\", ToShortDate(DayNumberToDate(kToday)),
                           std::nullopt, MakeRecord("OLD CALLER", 36000, 1, call_day)),
            LateCallFate::kExported);
  EXPECT_EQ(files.watched.size(), 1u);  // opens of exports
}

TEST(FateOfLateCallTest, AnExportThatFailsToBeReadIsNotTakenForOneWithoutTheCall) {
  TempDir dir;
  std::string exported;
  for (int i = 0; i < 200; ++i) {
    exported += ExportRecordLine(MakeRecord("CALLER " + std::to_string(i), 40000, 1, 5115),
                                 "01-01-94") +
                "\r\n";
  }
  WriteFile(dir.File("01-01-94.CDF"), exported);
  FaultyFileSystem files;
  files.fail_reads_of = ".CDF";
  files.fail_reads_from = 5000;
  EXPECT_EQ(FateOfLateCall(files, dir.path() + "\\", "01-02-94", std::nullopt,
                           MakeRecord("CALLER 199", 40000)),
            LateCallFate::kNotRead);
}

}  // namespace
}  // namespace trovex

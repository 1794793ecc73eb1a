#include "calldb/rollover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::FaultyFileSystem;
using testing::MakeRecord;
using testing::ReadFile;
using testing::RecordsFile;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFile;

const std::string kYesterday = RecordsFile(
    {MakeRecord("SAMPLE CALLER", 37800, 2, 5115), MakeRecord("JOHN SMITH", 40000, 1, 5115)});

// The day's export is the only copy of its calls once the database is emptied: whenever it
// cannot be written whole, the database is kept for a later run to export.
TEST(RolloverDayTest, KeepsTheDatabaseWhenTheExportCannotBeWritten) {
  struct Case {
    std::string name;
    bool fail_open;
    int64_t write_budget;  // bytes of the export written before a write comes short
  } cases[] = {
      {"export file cannot be opened", true, 0},
      {"first write fails", false, 0},
      {"a later write comes short", false, 100},
      {"the totals line comes short", false, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("QUILMA.DB"), kYesterday);
    FaultyFileSystem files;
    if (c.fail_open) {
      files.fail_opens_of = ".CDF";
    } else {
      files.fail_writes_to = ".CDF";
      files.write_budget = c.write_budget;
    }
    TestEnv t(files);
    Rollover rollover = RolloverDay(t.env, dir.path() + "\\", dir.File("QUILMA.DB"), "01-02-94");
    EXPECT_FALSE(rollover.database_missing);
    EXPECT_NE(rollover.held_database, nullptr);
    EXPECT_EQ(ReadFile(dir.File("QUILMA.DB")), kYesterday);
  }
}

TEST(RolloverDayTest, ADatabaseThatCannotBeOpenedIsNeverTakenForAnEmptyOne) {
  TempDir dir;
  WriteFile(dir.File("QUILMA.DB"), kYesterday);
  FaultyFileSystem files;
  files.fail_opens_of = "QUILMA.DB";
  files.open_failure = OpenFailure::kSharingViolation;
  TestEnv t(files);
  Rollover rollover = RolloverDay(t.env, dir.path() + "\\", dir.File("QUILMA.DB"), "01-02-94");
  EXPECT_EQ(files.opens, 3);  // three attempts, as for the update
  EXPECT_EQ(t.clock.pauses, (std::vector<int>{18, 18}));
  EXPECT_FALSE(rollover.database_missing);
  EXPECT_EQ(rollover.held_database, nullptr);
  EXPECT_EQ(ReadFile(dir.File("QUILMA.DB")), kYesterday);
}

TEST(RolloverDayTest, CreatesAMissingDatabaseOrReportsItMissing) {
  TempDir dir;
  TestEnv t;
  Rollover created = RolloverDay(t.env, dir.path() + "\\", dir.File("QUILMA.DB"), "12-22-26");
  EXPECT_FALSE(created.database_missing);
  EXPECT_EQ(ReadFile(dir.File("QUILMA.DB")), "");
  EXPECT_TRUE(RolloverDay(t.env, dir.File("gone\\"), dir.File("gone/QUILMA.DB"), "12-22-26")
                  .database_missing);
}

}  // namespace
}  // namespace trovex

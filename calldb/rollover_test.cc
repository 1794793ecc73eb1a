#include "calldb/rollover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calldb/export_note.h"
#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::FaultyFileSystem;
using testing::MakeRecord;
using testing::PathExists;
using testing::ReadFile;
using testing::RecordsFile;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFile;

const std::string kYesterday = RecordsFile(
    {MakeRecord("SAMPLE CALLER", 37800, 2, 5115), MakeRecord("JOHN SMITH", 40000, 1, 5115)});
// The export of kYesterday at the first call of 01-02-94.
const std::string kExported =
    "\"SAMPLE CALLER\",2,\"01-01-94\",\"10:30\",\"14400\",\"20\",0,0,0,0,0,\" \",\" \",\" \"\r\n"
    "\"JOHN SMITH\",1,\"01-01-94\",\"11:06\",\"14400\",\"20\",0,0,0,0,0,\" \",\" \",\" \"\r\n"
    "\"TOTALS FOR 01-01-94\",3,0,0,0,0,0,0,0,0\r\n";

class RolloverDayTest : public ::testing::Test {
 protected:
  Rollover Roll(FileSystem& fs = SystemFileSystem()) {
    TestEnv t(fs);
    return RolloverDay(t.env, dir_.path() + "\\", dir_.File("QUILMA.DB"), "01-02-94");
  }
  std::string Export() const {
    return PathExists(dir_.File("01-01-94.CDF")) ? ReadFile(dir_.File("01-01-94.CDF")) : "";
  }
  TempDir dir_;
};

TEST_F(RolloverDayTest, ExportsTheFinishedDayAndEmptiesTheDatabase) {
  WriteFile(dir_.File("QUILMA.DB"), kYesterday);
  Rollover rollover = Roll();
  EXPECT_EQ(rollover.outcome, RolloverOutcome::kExported);
  EXPECT_NE(rollover.held_database, nullptr);
  rollover.held_database.reset();  // on Windows nothing else opens a file held like this
  EXPECT_EQ(Export(), kExported);
  EXPECT_EQ(ReadFile(dir_.File("QUILMA.DB")), "");
  EXPECT_FALSE(PathExists(ExportNotePath(dir_.path() + "/")));
}

// The day's export is the only copy of its calls once the database is emptied: whenever it
// cannot be written whole and durably, or the database cannot be emptied, the database keeps
// the day and is not handed on to record the call. The next run exports the day, once.
TEST_F(RolloverDayTest, AFailedExportKeepsTheDayAndTheNextRunExportsItOnce) {
  struct Case {
    std::string name;
    void (*fault)(FaultyFileSystem&);
  } cases[] = {
      {"export file cannot be opened", [](FaultyFileSystem& f) { f.fail_opens_of = ".CDF"; }},
      {"the lines cannot be written",
       [](FaultyFileSystem& f) {
         f.fail_writes_to = ".CDF";
         f.write_budget = 100;
       }},
      {"the export cannot be synced", [](FaultyFileSystem& f) { f.fail_commits_of = ".CDF"; }},
      {"the note cannot be written", [](FaultyFileSystem& f) { f.fail_opens_of = ".JNL"; }},
      {"a record cannot be read",
       [](FaultyFileSystem& f) {
         f.fail_reads_of = "QUILMA.DB";
         f.fail_reads_from = 60;
       }},
      {"the database's length cannot be taken",
       [](FaultyFileSystem& f) {
         f.fail_reads_of = "QUILMA.DB";
         f.fail_length = true;
       }},
      {"the database cannot be emptied",
       [](FaultyFileSystem& f) { f.fail_truncates_of = "QUILMA.DB"; }},
      {"the emptying cannot be synced",
       [](FaultyFileSystem& f) { f.fail_commits_of = "QUILMA.DB"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dir_.File("01-01-94.CDF").c_str());
    WriteFile(dir_.File("QUILMA.DB"), kYesterday);
    FaultyFileSystem files;
    c.fault(files);
    Rollover failed = Roll(files);
    EXPECT_EQ(failed.outcome, RolloverOutcome::kNotExported);
    EXPECT_EQ(failed.held_database, nullptr);
    failed.held_database.reset();
    if (ReadFile(dir_.File("QUILMA.DB")).empty()) {
      // Emptied in the page cache though its sync failed: the note still stands, so the
      // next run takes the day for exported.
      EXPECT_EQ(Export(), kExported);
    } else {
      EXPECT_EQ(ReadFile(dir_.File("QUILMA.DB")), kYesterday);
    }
    Rollover next = Roll();
    EXPECT_EQ(next.outcome, RolloverOutcome::kExported);
    next.held_database.reset();
    EXPECT_EQ(Export(), kExported);
    EXPECT_EQ(ReadFile(dir_.File("QUILMA.DB")), "");
    EXPECT_FALSE(PathExists(ExportNotePath(dir_.path() + "/")));
  }
}

// A run killed at any moment of its export leaves the export file with its note; the next
// run, still finding the day in the database, cuts the export back and writes it once.
TEST_F(RolloverDayTest, AnInterruptedExportIsCutBackAndWrittenOnce) {
  const std::string older = "\"TOTALS FOR 12-31-93\",0,0,0,0,0,0,0,0,0\r\n";
  for (size_t cut = 0; cut <= kExported.size(); cut += 7) {
    SCOPED_TRACE(cut);
    WriteFile(dir_.File("QUILMA.DB"), kYesterday);
    WriteFile(dir_.File("01-01-94.CDF"), older + kExported.substr(0, cut));
    WriteFile(dir_.File("QUILMA.JNL"), "01-01-94.CDF\r\n" + std::to_string(older.size()) + "\r\n");
    EXPECT_EQ(Roll().outcome, RolloverOutcome::kExported);  // the hold ends with the result
    EXPECT_EQ(Export(), older + kExported);
    EXPECT_FALSE(PathExists(dir_.File("QUILMA.JNL")));
  }
}

TEST_F(RolloverDayTest, ANoteBesideAnEmptiedDatabaseIsAllThatIsLeftOfAFinishedExport) {
  WriteFile(dir_.File("QUILMA.DB"), "");
  WriteFile(dir_.File("01-01-94.CDF"), kExported);
  WriteFile(dir_.File("QUILMA.JNL"), "01-01-94.CDF\r\n0\r\n");
  Rollover rollover = Roll();
  EXPECT_EQ(rollover.outcome, RolloverOutcome::kExported);
  EXPECT_NE(rollover.held_database, nullptr);
  rollover.held_database.reset();  // on Windows nothing else opens a file held like this
  EXPECT_EQ(Export(), kExported);  // an empty day is not exported after it
  EXPECT_FALSE(PathExists(dir_.File("QUILMA.JNL")));
}

TEST_F(RolloverDayTest, ANoteCutShortIsRemovedAndTheDayExported) {
  for (const std::string& note : {std::string(), std::string("01-01-9"), std::string("junk\r\n")}) {
    SCOPED_TRACE(note);
    std::remove(dir_.File("01-01-94.CDF").c_str());
    WriteFile(dir_.File("QUILMA.DB"), kYesterday);
    WriteFile(dir_.File("QUILMA.JNL"), note);
    EXPECT_EQ(Roll().outcome, RolloverOutcome::kExported);
    EXPECT_EQ(Export(), kExported);
    EXPECT_FALSE(PathExists(dir_.File("QUILMA.JNL")));
  }
}

TEST_F(RolloverDayTest, ADatabaseThatCannotBeOpenedIsNeverTakenForAnEmptyOne) {
  WriteFile(dir_.File("QUILMA.DB"), kYesterday);
  FaultyFileSystem files;
  files.fail_opens_of = "QUILMA.DB";
  files.open_failure = OpenFailure::kSharingViolation;
  TestEnv t(files);
  Rollover rollover = RolloverDay(t.env, dir_.path() + "\\", dir_.File("QUILMA.DB"), "01-02-94");
  EXPECT_EQ(files.opens, 3);  // three attempts, as for the update
  EXPECT_EQ(t.clock.pauses, (std::vector<int>{18, 18}));
  EXPECT_EQ(rollover.outcome, RolloverOutcome::kNotOpened);
  EXPECT_EQ(rollover.held_database, nullptr);
  EXPECT_EQ(ReadFile(dir_.File("QUILMA.DB")), kYesterday);
  EXPECT_EQ(Export(), "");
}

TEST_F(RolloverDayTest, TheSameDayIsLeftAsItIs) {
  const std::string today = RecordsFile({MakeRecord("EARLY BIRD", 3600, 1, 5116)});
  WriteFile(dir_.File("QUILMA.DB"), today);
  Rollover rollover = Roll();
  EXPECT_EQ(rollover.outcome, RolloverOutcome::kSameDay);
  EXPECT_NE(rollover.held_database, nullptr);
  rollover.held_database.reset();  // on Windows nothing else opens a file held like this
  EXPECT_EQ(ReadFile(dir_.File("QUILMA.DB")), today);
  EXPECT_EQ(Export(), "");
}

TEST_F(RolloverDayTest, CreatesAMissingDatabaseOrReportsItMissing) {
  TestEnv t;
  Rollover created = RolloverDay(t.env, dir_.path() + "\\", dir_.File("QUILMA.DB"), "12-22-26");
  EXPECT_EQ(created.outcome, RolloverOutcome::kSameDay);
  created.held_database.reset();
  EXPECT_EQ(ReadFile(dir_.File("QUILMA.DB")), "");
  EXPECT_EQ(
      RolloverDay(t.env, dir_.File("gone\\"), dir_.File("gone/QUILMA.DB"), "12-22-26").outcome,
      RolloverOutcome::kDatabaseMissing);
}

}  // namespace
}  // namespace trovex

#include "calldb/day_database.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The day check as a run makes it, and the database it leaves held or lets go.
struct Rollover {
  Rollover(FileSystem& fs, const std::string& work_directory, const std::string& database,
           const std::string& today)
      : t(fs), day(t.env, work_directory, database, today), outcome(day.RolloverDay()) {}
  bool held() const { return day.Records().there(); }

  TestEnv t;
  DayDatabase day;
  RolloverOutcome outcome;
};

class RolloverDayTest : public ::testing::Test {
 protected:
  Rollover Roll(FileSystem& fs = SystemFileSystem()) {
    return Rollover(fs, dir_.path() + "\\", dir_.File("QUILMA.DB"), "01-02-94");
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
  EXPECT_TRUE(rollover.held());
  rollover.day.Release();  // on Windows nothing else opens a file held like this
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
    EXPECT_FALSE(failed.held());
    failed.day.Release();
    if (ReadFile(dir_.File("QUILMA.DB")).empty()) {
      // Emptied in the page cache though its sync failed: the note still stands, so the
      // next run takes the day for exported.
      EXPECT_EQ(Export(), kExported);
    } else {
      EXPECT_EQ(ReadFile(dir_.File("QUILMA.DB")), kYesterday);
      // An export file the failed export made and could not fill is gone: never one of no
      // bytes, or a part of the day. (A whole one beside a database that could not be
      // emptied is cut back by the next run, through the note.)
      EXPECT_TRUE(!PathExists(dir_.File("01-01-94.CDF")) || Export() == kExported)
          << Export().size() << " bytes";
    }
    Rollover next = Roll();
    EXPECT_EQ(next.outcome, RolloverOutcome::kExported);
    next.day.Release();
    EXPECT_EQ(Export(), kExported);
    EXPECT_EQ(ReadFile(dir_.File("QUILMA.DB")), "");
    EXPECT_FALSE(PathExists(ExportNotePath(dir_.path() + "/")));
  }
}

// A day of thousands of callers goes out a block at a time; when a record past the first
// block cannot be read, the lines already written are taken back at once.
TEST_F(RolloverDayTest, ALargeDayIsWrittenInBlocksAndAFailedReadTakesThemBack) {
  // More callers than the update reads whole: the export reads the file a block at a time.
  constexpr int kCallers = kWholeDatabaseBytes / kCallRecordSize + 1;
  std::vector<CallRecord> day;
  for (int i = 0; i < kCallers; ++i) {
    day.push_back(MakeRecord("CALLER " + std::to_string(i), i, 1, 5115));
  }
  const std::string older = "\"TOTALS FOR 12-31-93\",0,0,0,0,0,0,0,0,0\r\n";
  WriteFile(dir_.File("QUILMA.DB"), RecordsFile(day));
  WriteFile(dir_.File("01-01-94.CDF"), older);
  FaultyFileSystem files;
  files.fail_reads_of = "QUILMA.DB";
  // The look past the end of the file under the hold, the last record, read by the day check
  // and the export's count, then in the last block of the export's reads.
  files.fail_reads_from = int64_t{kCallers} * kCallRecordSize - 1;
  files.reads_before_failing = 4;
  files.note_changes_of = ".CDF";
  EXPECT_EQ(Roll(files).outcome, RolloverOutcome::kNotExported);
  // The blocks written before the failed read, then all of them taken back.
  ASSERT_GE(files.changes.size(), 3u);
  std::vector<std::string> written(files.changes.size() - 2, "write");
  written.insert(written.end(), {"truncate", "commit"});
  EXPECT_EQ(files.changes, written);
  EXPECT_EQ(Export(), older);
  EXPECT_EQ(Roll().outcome, RolloverOutcome::kExported);
  const std::string exported = Export();
  EXPECT_EQ(exported.substr(0, older.size()), older);
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), kCallers + 2);
  EXPECT_NE(exported.find("\"TOTALS FOR 01-01-94\"," + std::to_string(kCallers) + ","),
            std::string::npos);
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
  EXPECT_TRUE(rollover.held());
  rollover.day.Release();          // on Windows nothing else opens a file held like this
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

// A note is followed only as far as it can be trusted, and a note that cannot be followed now
// stops the run without touching the day; the next run that can follow it exports the day
// exactly once, and keeps whatever the export file held before the day's lines.
TEST_F(RolloverDayTest, TheNoteIsFollowedOnlyAsFarAsItCanBeTrusted) {
  const std::string older = "\"TOTALS FOR 12-31-93\",0,0,0,0,0,0,0,0,0\r\n";
  const std::string note = "01-01-94.CDF\r\n" + std::to_string(older.size()) + "\r\n";
  struct Case {
    std::string name;
    std::string export_before;         // "(none)" for no export file
    std::string note;                  // "(none)" for no note
    void (*fault)(FaultyFileSystem&);  // in the first run; the second has none
    bool first_exports;
  } cases[] = {
      {"the database's length cannot be taken beside a note", older + kExported.substr(0, 50), note,
       [](FaultyFileSystem& f) {
         f.fail_reads_of = "QUILMA.DB";
         f.fail_length = true;
       },
       false},
      {"the note cannot be read", older + kExported.substr(0, 50), note,
       [](FaultyFileSystem& f) {
         f.fail_reads_of = "QUILMA.JNL";
         f.fail_reads_from = 0;
       },
       false},
      {"a second block for the day comes short", older, "(none)",
       [](FaultyFileSystem& f) {
         f.fail_writes_to = ".CDF";
         f.write_budget = 60;
       },
       false},
      {"a note whose last line lacks its CR LF is no length", older, "01-01-94.CDF\r\n2100",
       [](FaultyFileSystem&) {}, true},
      {"a note beside the day's records and no export file", "(none)", note,
       [](FaultyFileSystem&) {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dir_.File("01-01-94.CDF").c_str());
    std::remove(dir_.File("QUILMA.JNL").c_str());
    WriteFile(dir_.File("QUILMA.DB"), kYesterday);
    if (c.export_before != "(none)") WriteFile(dir_.File("01-01-94.CDF"), c.export_before);
    if (c.note != "(none)") WriteFile(dir_.File("QUILMA.JNL"), c.note);
    const std::string day_kept = c.export_before == "(none)" ? "" : older;
    FaultyFileSystem files;
    c.fault(files);
    Rollover first = Roll(files);
    first.day.Release();
    if (!c.first_exports) {
      EXPECT_EQ(first.outcome, RolloverOutcome::kNotExported);
      EXPECT_EQ(ReadFile(dir_.File("QUILMA.DB")), kYesterday);
      if (c.note != "(none)") {
        EXPECT_EQ(Export(), c.export_before);  // nothing cut, nothing added
        EXPECT_EQ(ReadFile(dir_.File("QUILMA.JNL")), c.note);
      }
      Rollover next = Roll();
      next.day.Release();
      EXPECT_EQ(next.outcome, RolloverOutcome::kExported);
    } else {
      EXPECT_EQ(first.outcome, RolloverOutcome::kExported);
    }
    EXPECT_EQ(Export(), day_kept + kExported);
    EXPECT_EQ(ReadFile(dir_.File("QUILMA.DB")), "");
    EXPECT_FALSE(PathExists(dir_.File("QUILMA.JNL")));
  }
}

// Beside an emptied database or a day that is over, a note that cannot be asked for (no file
// can be made in the work directory to ask the server with) is never taken for none: the call
// waits, and the finished day with it, whose export could not be made either.
TEST_F(RolloverDayTest, ANoteThatCannotBeAskedForStopsTheDaysFirstCall) {
  for (const std::string& database : {std::string(), kYesterday}) {
    SCOPED_TRACE(database.size());
    WriteFile(dir_.File("QUILMA.DB"), database);
    FaultyFileSystem files;
    files.fail_creates_of = "QUILMA.JNL";
    Rollover rollover = Roll(files);
    // In 1994 an emptied database's day, 0, is over too.
    EXPECT_EQ(rollover.outcome, RolloverOutcome::kExportNotCreated);
    EXPECT_FALSE(rollover.held());
    EXPECT_EQ(ReadFile(dir_.File("QUILMA.DB")), database);
    EXPECT_FALSE(PathExists(dir_.File("01-01-94.CDF")));
  }
}

TEST_F(RolloverDayTest, ADatabaseThatCannotBeOpenedIsNeverTakenForAnEmptyOne) {
  WriteFile(dir_.File("QUILMA.DB"), kYesterday);
  FaultyFileSystem files;
  files.fail_opens_of = "QUILMA.DB";
  files.open_failure = OpenFailure::kSharingViolation;
  Rollover rollover = Roll(files);
  EXPECT_EQ(files.opens, 3);  // three attempts, as for the update
  EXPECT_EQ(rollover.t.clock.pauses, (std::vector<int>{18, 18}));
  EXPECT_EQ(rollover.outcome, RolloverOutcome::kNotOpened);
  EXPECT_FALSE(rollover.held());
  EXPECT_EQ(ReadFile(dir_.File("QUILMA.DB")), kYesterday);
  EXPECT_EQ(Export(), "");
}

TEST_F(RolloverDayTest, TheSameDayIsLeftAsItIs) {
  const std::string today = RecordsFile({MakeRecord("EARLY BIRD", 3600, 1, 5116)});
  WriteFile(dir_.File("QUILMA.DB"), today);
  Rollover rollover = Roll();
  EXPECT_EQ(rollover.outcome, RolloverOutcome::kSameDay);
  EXPECT_TRUE(rollover.held());
  rollover.day.Release();  // on Windows nothing else opens a file held like this
  EXPECT_EQ(ReadFile(dir_.File("QUILMA.DB")), today);
  EXPECT_EQ(Export(), "");
}

// A torn append's record of zeros holds day 0: taken for the last record, it would export
// the day so far at its next call. It is no record, so neither the day check nor the export
// sees it.
TEST_F(RolloverDayTest, ATornAppendAtTheEndIsNoRecordOfAnyDay) {
  const std::string today = RecordsFile({MakeRecord("EARLY BIRD", 3600, 1, 5116)});
  WriteFile(dir_.File("QUILMA.DB"), today + std::string(55, '\0'));
  Rollover same = Roll();
  EXPECT_EQ(same.outcome, RolloverOutcome::kSameDay);
  same.day.Release();
  EXPECT_EQ(Export(), "");
  WriteFile(dir_.File("QUILMA.DB"), kYesterday + std::string(55, '\0'));
  Rollover rolled = Roll();
  EXPECT_EQ(rolled.outcome, RolloverOutcome::kExported);
  rolled.day.Release();
  EXPECT_EQ(Export(), kExported);
}

// The new database's name reaches the disk before its first record, or a power cut could take
// that record with it: a failed sync of the work directory is a failed step.
TEST_F(RolloverDayTest, ANewDatabaseWhoseFolderCannotBeSyncedIsNotUsed) {
  FaultyFileSystem files;
  files.fail_syncs_of = dir_.path();
  EXPECT_EQ(Roll(files).outcome, RolloverOutcome::kNotOpened);
}

TEST_F(RolloverDayTest, CreatesAMissingDatabaseOrReportsItMissing) {
  Rollover created(SystemFileSystem(), dir_.path() + "\\", dir_.File("QUILMA.DB"), "12-22-26");
  EXPECT_EQ(created.outcome, RolloverOutcome::kSameDay);
  created.day.Release();
  EXPECT_EQ(ReadFile(dir_.File("QUILMA.DB")), "");
  EXPECT_EQ(
      Rollover(SystemFileSystem(), dir_.File("gone\\"), dir_.File("gone/QUILMA.DB"), "12-22-26")
          .outcome,
      RolloverOutcome::kDatabaseMissing);
}

// The open found no database, and another node made it and recorded its call before this
// run looked: the run opens it again and goes on with it, never giving up nor emptying it.
TEST_F(RolloverDayTest, ADatabaseAnotherNodeMadeAfterTheOpenIsOpenedAgain) {
  WriteFile(dir_.File("QUILMA.DB"), RecordsFile({MakeRecord("FIRST", 36000, 1, 5116)}));
  FaultyFileSystem files;
  files.fail_opens_of = "QUILMA.DB";
  files.fail_opens_times = 1;
  Rollover rolled = Roll(files);
  EXPECT_EQ(rolled.outcome, RolloverOutcome::kSameDay);
  EXPECT_EQ(files.opens, 1);
  rolled.day.Release();
  EXPECT_EQ(testing::ReadRecords(dir_.File("QUILMA.DB")).size(), 1u);
}

// What the hold gives of the whole database.
std::string Whole(const RecordSource& records) {
  const std::optional<int64_t> length = records.Length();
  if (!length) return "(no file)";
  std::string bytes(static_cast<size_t>(*length), '\0');
  EXPECT_EQ(records.ReadAt(0, bytes.data(), *length), length);
  return bytes;
}

// After every change what the hold reads is what the file holds, whether the database was read
// whole or is read as it is needed; after a change that failed the hold reads nothing, since
// what the file holds is then not known, and the file is as it was.
TEST(DayDatabaseTest, TheHoldReadsWhatTheFileHolds) {
  const std::vector<CallRecord> stored = {MakeRecord("ALICE", 36000, 1, 5116),
                                          MakeRecord("BOB", 37000, 1, 5116)};
  struct Case {
    std::string name;
    const char* caller;
    int64_t whole_bytes;
    int64_t write_budget;  // -1: every write whole
    RecordOutcome outcome;
    size_t records_after;
  } cases[] = {
      {"a new caller, read whole", "CAROL", kWholeDatabaseBytes, -1, RecordOutcome::kRecorded, 3},
      {"a merge, read whole", "BOB", kWholeDatabaseBytes, -1, RecordOutcome::kRecorded, 2},
      {"a new caller, read from the file", "CAROL", 0, -1, RecordOutcome::kRecorded, 3},
      {"a merge, read from the file", "BOB", 0, -1, RecordOutcome::kRecorded, 2},
      {"a short append", "CAROL", kWholeDatabaseBytes, 20, RecordOutcome::kNotWritten, 2},
      {"a short rewrite", "BOB", kWholeDatabaseBytes, 20, RecordOutcome::kNotWritten, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("QUILMA.DB"), RecordsFile(stored));
    FaultyFileSystem files;
    if (c.write_budget >= 0) {
      files.fail_writes_to = "QUILMA.DB";
      files.write_budget = c.write_budget;
    }
    TestEnv t(files);
    DayDatabase day(t.env, dir.path() + "\\", dir.File("QUILMA.DB"), "01-02-94", c.whole_bytes);
    ASSERT_EQ(day.RolloverDay(), RolloverOutcome::kSameDay);
    EXPECT_EQ(day.RecordCall(MakeRecord(c.caller, 40000, 0, 5116)), c.outcome);
    const std::string seen = Whole(day.Records());
    day.Release();  // held, it keeps other opens out where share modes do
    const std::string after = ReadFile(dir.File("QUILMA.DB"));
    EXPECT_EQ(testing::ReadRecords(dir.File("QUILMA.DB")).size(), c.records_after);
    if (c.outcome == RecordOutcome::kRecorded) {
      EXPECT_EQ(seen, after);
    } else {
      EXPECT_EQ(seen, "(no file)");
      EXPECT_EQ(after, RecordsFile(stored));
    }
  }
}

}  // namespace
}  // namespace trovex

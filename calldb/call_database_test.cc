#include "calldb/call_database.h"

#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "calldb/day_database.h"
#include "calldb/day_number.h"
#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::FaultyFileSystem;
using testing::MakeRecord;
using testing::ReadFile;
using testing::ReadRecords;
using testing::RecordsFile;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFile;

// A parsed call: Calls is not set by the parser.
CallRecord Parsed(std::string_view name, int32_t login_time, int16_t minutes = 10,
                  std::string_view flags = "...") {
  CallRecord r = MakeRecord(name, login_time, /*calls=*/0, /*call_day=*/5115);
  r.Baud.Put("2400");
  r.Security.Put("30");
  r.Downloads = 1;
  r.Uploads = 2;
  r.Messages = 3;
  r.Pages = 4;
  r.Minutes = minutes;
  r.Flags.Put(flags);
  return r;
}

CallRecord Stored(std::string_view name, int32_t login_time, int16_t calls, int16_t minutes,
                  std::string_view flags = "N..") {
  CallRecord r = MakeRecord(name, login_time, calls, /*call_day=*/5114);
  r.Downloads = 10;
  r.Uploads = 20;
  r.Messages = 30;
  r.Pages = 40;
  r.Minutes = minutes;
  r.Flags.Put(flags);
  return r;
}

// An expected record, written out field by field, never computed by the rule under test.
struct Counters {
  int16_t downloads, uploads, messages, pages, minutes;
};
CallRecord Literal(std::string_view name, int16_t day, int32_t login_time, int16_t calls,
                   std::string_view baud, std::string_view security, Counters n,
                   std::string_view flags) {
  CallRecord r;
  r.CallerName.Put(name);
  r.CallDay = day;
  r.LoginTime = login_time;
  r.Calls = calls;
  r.Baud.Put(baud);
  r.Security.Put(security);
  r.Downloads = n.downloads;
  r.Uploads = n.uploads;
  r.Messages = n.messages;
  r.Pages = n.pages;
  r.Minutes = n.minutes;
  r.Flags.Put(flags);
  return r;
}

// The database held for update, as the day check holds it on the call's own day, and the call
// recorded into it; whole_bytes 0 reads every record from the file, as for a database too
// large to be read whole.
RecordOutcome Record(const Env& env, const std::string& path, const CallRecord& parsed,
                     CallTotals* totals, int64_t whole_bytes = kWholeDatabaseBytes) {
  DayDatabase day(env, "", path, ToShortDate(DayNumberToDate(parsed.CallDay)), whole_bytes);
  day.Open();
  const RecordOutcome outcome = day.RecordCall(parsed);
  if (outcome == RecordOutcome::kRecorded) *totals = day.totals();
  return outcome;
}

// The same through a hold whose every read goes to the file. Its first read is the look past
// the file's length.
RecordOutcome RecordReadingTheFile(const Env& env, const std::string& path,
                                   const CallRecord& parsed, CallTotals* totals) {
  return Record(env, path, parsed, totals, 0);
}

CallRecord Appended(CallRecord parsed) {
  parsed.Calls = 1;
  return parsed;
}

TEST(RecordCallTest, MergesAppendsAndRefuses) {
  const CallRecord alice = Stored("ALICE", 36000, 1, 20);
  const CallRecord bob = Stored("BOB", 37000, 2, 30, "..C");
  const CallRecord carol_wrapping = Stored("CAROL", 38000, 5, 32767);
  const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // fills the 25-byte field
  const CallRecord full_stored = Stored(full, 36000, 1, 20);
  struct Case {
    std::string name;
    std::string file;  // bytes before the run
    CallRecord parsed;
    RecordOutcome outcome;
    std::vector<CallRecord> after;
  } cases[] = {
      {"empty file",
       "",
       Parsed("ALICE", 50700),
       RecordOutcome::kRecorded,
       {Appended(Parsed("ALICE", 50700))}},
      {"new caller appended last",
       RecordsFile({alice, bob}),
       Parsed("DAVE", 50700),
       RecordOutcome::kRecorded,
       {alice, bob, Appended(Parsed("DAVE", 50700))}},
      {"merged after trimming",
       RecordsFile({alice, bob}),
       Parsed("  BOB  ", 50700),
       RecordOutcome::kRecorded,
       // The stored day, name and flags stay; the latest login, speed and security replace
       // theirs; the counters add up and Calls counts one more.
       {alice, Literal("BOB", 5114, 50700, 3, "2400", "30", {11, 22, 33, 44, 40}, "..C")}},
      {"letter case makes another caller",
       RecordsFile({alice}),
       Parsed("Alice", 50700),
       RecordOutcome::kRecorded,
       {alice, Appended(Parsed("Alice", 50700))}},
      {"the first of two equal names is merged",
       RecordsFile({alice, Stored(" ALICE", 1, 1, 1)}),
       Parsed("ALICE", 50700),
       RecordOutcome::kRecorded,
       {Literal("ALICE", 5114, 50700, 2, "2400", "30", {11, 22, 33, 44, 30}, "N.."),
        Stored(" ALICE", 1, 1, 1)}},
      {"same name and login time is a duplicate",
       RecordsFile({alice, bob}),
       Parsed("BOB", 37000),
       RecordOutcome::kDuplicate,
       {alice, bob}},
      {"returning caller keeps flags and day",
       RecordsFile({bob}),
       Parsed("BOB", 50700, 5, "NP."),
       RecordOutcome::kRecorded,
       {Literal("BOB", 5114, 50700, 3, "2400", "30", {11, 22, 33, 44, 35}, "..C")}},
      {"partial tail replaced",
       RecordsFile({alice}) + std::string(20, 'x'),
       Parsed("DAVE", 1),
       RecordOutcome::kRecorded,
       {alice, Appended(Parsed("DAVE", 1))}},
      {"minutes wrap at 32767",
       RecordsFile({carol_wrapping}),
       Parsed("CAROL", 50700, 1),
       RecordOutcome::kRecorded,
       {Literal("CAROL", 5114, 50700, 6, "2400", "30", {11, 22, 33, 44, -32768}, "N..")}},
      {"a name that fills the field is merged",
       RecordsFile({alice, full_stored}),
       Parsed(full, 50700),
       RecordOutcome::kRecorded,
       {alice, Literal(full, 5114, 50700, 2, "2400", "30", {11, 22, 33, 44, 30}, "N..")}},
      {"names that differ in the last byte are two callers",
       RecordsFile({full_stored}),
       Parsed("ABCDEFGHIJKLMNOPQRSTUVWXZ", 36000),
       RecordOutcome::kRecorded,
       {full_stored, Appended(Parsed("ABCDEFGHIJKLMNOPQRSTUVWXZ", 36000))}},
      {"a name that fills the field at the same time is a duplicate",
       RecordsFile({full_stored}),
       Parsed(full, 36000),
       RecordOutcome::kDuplicate,
       {full_stored}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Settings settings = testing::SettingsIn(dir);
    WriteFile(dir.File("QUILMA.DB"), c.file);
    CallTotals totals;
    TestEnv t;
    EXPECT_EQ(Record(t.env, settings.DatabasePath, c.parsed, &totals), c.outcome);
    if (c.outcome == RecordOutcome::kDuplicate) {
      EXPECT_EQ(ReadFile(dir.File("QUILMA.DB")), c.file);
      continue;
    }
    EXPECT_EQ(ReadRecords(dir.File("QUILMA.DB")), c.after);
    EXPECT_EQ(ReadFile(dir.File("QUILMA.DB")).size(), c.after.size() * 55);
  }
}

// A database cut at any length, as by a write that never finished: the whole records before
// the cut stay as they are and the new caller follows them.
TEST(RecordCallTest, ADatabaseCutAtAnyLengthKeepsItsWholeRecords) {
  const std::vector<CallRecord> stored = {Stored("ALICE", 1, 1, 1), Stored("BOB", 2, 1, 1),
                                          Stored("CAROL", 3, 1, 1)};
  const std::string bytes = RecordsFile(stored);
  for (size_t length = 0; length <= bytes.size(); ++length) {
    TempDir dir;
    WriteFile(dir.File("QUILMA.DB"), bytes.substr(0, length));
    CallTotals totals;
    TestEnv t;
    ASSERT_EQ(Record(t.env, dir.File("QUILMA.DB"), Parsed("DAVE", 50700), &totals),
              RecordOutcome::kRecorded);
    std::vector<CallRecord> expected(stored.begin(), stored.begin() + length / 55);
    expected.push_back(Appended(Parsed("DAVE", 50700)));
    ASSERT_EQ(ReadRecords(dir.File("QUILMA.DB")), expected) << length;
    ASSERT_EQ(ReadFile(dir.File("QUILMA.DB")).size(), expected.size() * 55) << length;
    ASSERT_EQ(totals.TotalCalls, static_cast<int16_t>(expected.size())) << length;
  }
}

// A power cut can keep an append's new length without its bytes: the record of zeros it
// leaves is no call. It is not summed, a merge leaves it where it is, and the next append
// writes over it.
TEST(RecordCallTest, ATornAppendOfZerosCountsAsAbsent) {
  const std::vector<CallRecord> stored = {Stored("ALICE", 1, 1, 1), Stored("BOB", 2, 1, 1)};
  std::string torn = RecordsFile(stored) + std::string(55, '\0');
  std::string half = RecordsFile(stored) + std::string(25, '\0') + std::string(30, '\x7F');
  for (const std::string& bytes : {torn, half}) {
    TempDir dir;
    WriteFile(dir.File("QUILMA.DB"), bytes);
    CallTotals totals;
    TestEnv t;
    ASSERT_EQ(Record(t.env, dir.File("QUILMA.DB"), Parsed("BOB", 50700), &totals),
              RecordOutcome::kRecorded);
    EXPECT_EQ(totals.TotalCalls, 3);
    EXPECT_EQ(ReadFile(dir.File("QUILMA.DB")).size(), 165u);
    ASSERT_EQ(Record(t.env, dir.File("QUILMA.DB"), Parsed("DAVE", 50800), &totals),
              RecordOutcome::kRecorded);
    std::vector<CallRecord> records = ReadRecords(dir.File("QUILMA.DB"));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(TrimBlanks(records[2].CallerName.Text()), "DAVE");
    EXPECT_EQ(totals.TotalCalls, 4);
  }
}

// A file in memory that counts its reads.
class CountedReads final : public File {
 public:
  explicit CountedReads(std::string bytes) : bytes_(std::move(bytes)) {}
  std::optional<int64_t> Length() override { return static_cast<int64_t>(bytes_.size()); }
  std::optional<int64_t> ReadAt(int64_t offset, char* buf, int64_t n) override {
    ++reads;
    const int64_t got = std::clamp<int64_t>(static_cast<int64_t>(bytes_.size()) - offset, 0, n);
    std::copy_n(bytes_.data() + offset, got, buf);
    return got;
  }
  bool WriteAt(int64_t, const char*, int64_t) override { return false; }
  bool Truncate(int64_t) override { return false; }
  bool Commit() override { return false; }
  int reads = 0;

 private:
  std::string bytes_;
};

// Torn appends of zeros, however many, are counted out a block of records per read.
TEST(CallRecordCountTest, ATailOfZerosIsReadInBlocks) {
  struct Case {
    int records, zeros, trailing_bytes, max_reads;
  } kCases[] = {
      {0, 0, 0, 0},     {3, 0, 0, 1},    {3, 0, 54, 1},   {0, 1, 0, 1},
      {3, 1, 0, 2},     {3, 2, 0, 2},    {3, 1191, 0, 2}, {3, 1192, 7, 3},
      {0, 100000, 0, 86}, {2000, 100000, 0, 86},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.records, c.zeros, c.trailing_bytes}));
    std::vector<CallRecord> records;
    for (int i = 0; i < c.records; ++i) records.push_back(Stored("CALLER", i, 1, 1));
    CountedReads file(RecordsFile(records) + std::string(c.zeros * 55 + c.trailing_bytes, '\0'));
    EXPECT_EQ(CallRecordCount(&file), c.records);
    EXPECT_LE(file.reads, c.max_reads);
  }
}

TEST(RecordCallTest, MinutesAndTotalsWrapTheSameWay) {
  TempDir dir;
  WriteFile(dir.File("QUILMA.DB"), RecordsFile({Stored("CAROL", 1, 1, 32767)}));
  CallTotals totals;
  TestEnv t;
  ASSERT_EQ(Record(t.env, dir.File("QUILMA.DB"), Parsed("CAROL", 2, 2), &totals),
            RecordOutcome::kRecorded);
  EXPECT_EQ(ReadRecords(dir.File("QUILMA.DB"))[0].Minutes, -32767);
  EXPECT_EQ(totals.TotalMinutes, -32767);
}

TEST(RecordCallTest, TotalsAreTheSumOverTheWholeFile) {
  TempDir dir;
  CallRecord a = Stored("A", 1, 3, 100, "N.C");
  CallRecord b = Stored("B", 2, 1, 7, ".P.");
  CallRecord c = Stored("C", 3, 2, 0, "NA.");
  WriteFile(dir.File("QUILMA.DB"), RecordsFile({a, b, c}));
  CallTotals totals;
  TestEnv t;
  ASSERT_EQ(Record(t.env, dir.File("QUILMA.DB"), Parsed("D", 4, 5, "..C"), &totals),
            RecordOutcome::kRecorded);
  // By hand: A, B and C as stored, D appended with Calls 1 and the parsed counters.
  CallTotals expected;
  expected.TotalCalls = 3 + 1 + 2 + 1;
  expected.TotalMinutes = 100 + 7 + 0 + 5;
  expected.TotalDownloads = 10 + 10 + 10 + 1;
  expected.TotalUploads = 20 + 20 + 20 + 2;
  expected.TotalMessages = 30 + 30 + 30 + 3;
  expected.TotalPages = 40 + 40 + 40 + 4;
  expected.CarrierLostCount = 2;   // A, D
  expected.PasswordFailCount = 1;  // B
  expected.NewUserCount = 2;       // A, C
  EXPECT_EQ(totals, expected);
}

// Another node holds the database for update: it lets go during the wait after the second
// attempt, or holds it throughout. Three attempts with a pause of 18 ticks after each of the
// first two refusals, and no pause after the last.
// A hold that turns into another failure during a pause (the file or its folder went) is
// given up at once, however often the pause would still ask.
TEST(DayDatabaseOpenTest, RetriesWhileAnotherNodeHoldsTheDatabase) {
  struct Case {
    int released_in_pause;  // 0: never
    RecordOutcome outcome;
    std::vector<bool> attempts;  // whether each open succeeded
    std::vector<int> pauses;
    size_t records_after;
    bool fails_otherwise_instead = false;  // the release is another failure of the open
    int other_failures = 0;                // opens that failed so
  } cases[] = {
      {1, RecordOutcome::kRecorded, {false, true}, {18}, 2},
      {2, RecordOutcome::kRecorded, {false, false, true}, {18, 18}, 2},
      {0, RecordOutcome::kNotOpened, {false, false, false}, {18, 18}, 1},
      {1, RecordOutcome::kNotOpened, {false}, {18}, 1, true, 1},
      {2, RecordOutcome::kNotOpened, std::vector<bool>(6, false), {18, 18}, 1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.released_in_pause);
    TempDir dir;
    const std::string before = RecordsFile({Stored("ALICE", 1, 1, 1)});
    WriteFile(dir.File("QUILMA.DB"), before);
    FaultyFileSystem files;
    files.watch = "QUILMA.DB";
    // Open file description locks exclude each other within one process too.
    OpenResult other =
        SystemFileSystem().Open(dir.File("QUILMA.DB"), Access::kReadWrite, Share::kCompatibility);
    ASSERT_NE(other.file, nullptr);
    TestEnv t(files);
    // The system's clock asks again and again during a pause.
    if (c.fails_otherwise_instead) t.clock.asks = 5;
    t.clock.on_pause = [&] {
      if (static_cast<int>(t.clock.pauses.size()) != c.released_in_pause) return;
      other.file.reset();
      if (c.fails_otherwise_instead) files.fail_opens_of = "QUILMA.DB";
    };
    CallTotals totals;
    EXPECT_EQ(Record(t.env, dir.File("QUILMA.DB"), Parsed("BOB", 2), &totals), c.outcome);
    EXPECT_EQ(files.watched, c.attempts);
    EXPECT_EQ(files.opens, c.other_failures);
    EXPECT_EQ(t.clock.pauses, c.pauses);
    other.file.reset();
    EXPECT_EQ(ReadRecords(dir.File("QUILMA.DB")).size(), c.records_after);
    if (c.outcome != RecordOutcome::kRecorded) {
      EXPECT_EQ(ReadFile(dir.File("QUILMA.DB")), before);
    }
  }
}

// Another machine appended CAROL, but this one's share still gives the length from before.
// A database read whole ends where its read ends, whatever the length: BOB goes after CAROL.
// A larger one has its end looked at again, and where the stale length stays the call is
// refused, never written over CAROL.
TEST(DayDatabaseOpenTest, ALengthFromBeforeAnotherMachinesAppendIsNeverAppendedAt) {
  constexpr int kLarge = kWholeDatabaseBytes / kCallRecordSize;  // and ALICE and CAROL
  struct Case {
    int earlier_callers;
    int stale_looks;
    RecordOutcome outcome;
    std::vector<std::string> last_names;
  } cases[] = {
      {0, 0, RecordOutcome::kRecorded, {"ALICE", "CAROL", "BOB"}},
      {0, 1, RecordOutcome::kRecorded, {"ALICE", "CAROL", "BOB"}},
      {0, 2, RecordOutcome::kRecorded, {"ALICE", "CAROL", "BOB"}},
      {0, -1, RecordOutcome::kRecorded, {"ALICE", "CAROL", "BOB"}},
      // The try at reading it whole takes the first look, the looks at its end the others.
      {kLarge, 0, RecordOutcome::kRecorded, {"ALICE", "CAROL", "BOB"}},
      {kLarge, 2, RecordOutcome::kRecorded, {"ALICE", "CAROL", "BOB"}},
      {kLarge, 3, RecordOutcome::kNotOpened, {"CALLER 0", "ALICE", "CAROL"}},
      {kLarge, -1, RecordOutcome::kNotOpened, {"CALLER 0", "ALICE", "CAROL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.earlier_callers) + " earlier, " + std::to_string(c.stale_looks) +
                 " stale looks");
    TempDir dir;
    std::vector<CallRecord> stored;
    for (int i = 0; i < c.earlier_callers; ++i) stored.push_back(Stored("CALLER 0", i, 1, 1));
    stored.push_back(Stored("ALICE", 1, 1, 1));
    stored.push_back(Stored("CAROL", 2, 1, 1));
    WriteFile(dir.File("QUILMA.DB"), RecordsFile(stored));
    FaultyFileSystem files;
    files.stale_length_of = "QUILMA.DB";
    files.stale_length = int64_t{c.earlier_callers + 1} * kCallRecordSize;
    files.stale_looks = c.stale_looks;
    TestEnv t(files);
    CallTotals totals;
    EXPECT_EQ(Record(t.env, dir.File("QUILMA.DB"), Parsed("BOB", 3), &totals), c.outcome);
    std::vector<std::string> names;
    for (const CallRecord& r : ReadRecords(dir.File("QUILMA.DB"))) {
      names.emplace_back(TrimBlanks(r.CallerName.Text()));
    }
    names.erase(names.begin(), names.end() - 3);
    EXPECT_EQ(names, c.last_names);
  }
}

TEST(DayDatabaseOpenTest, AnOpenFailureOfAnotherKindIsGivenUpAtOnce) {
  TempDir dir;
  Settings settings = testing::SettingsIn(dir);
  settings.DatabasePath = dir.File("gone/QUILMA.DB");  // the work directory is missing
  FaultyFileSystem files;
  files.watch = "QUILMA.DB";
  TestEnv t(files);
  CallTotals totals;
  EXPECT_EQ(Record(t.env, settings.DatabasePath, Parsed("BOB", 2), &totals),
            RecordOutcome::kNotOpened);
  EXPECT_EQ(files.watched, std::vector<bool>{false});  // no retry
  EXPECT_TRUE(t.clock.pauses.empty());
}

TEST(RecordCallTest, AFailedWriteLeavesEveryRecordAsItWas) {
  const std::string before = RecordsFile({Stored("ALICE", 1, 1, 1), Stored("BOB", 2, 1, 1)});
  for (int64_t budget : {0, 30}) {
    for (const char* name : {"BOB", "CAROL"}) {  // a merge and an append
      SCOPED_TRACE(std::string(name) + " with " + std::to_string(budget) + " bytes written");
      TempDir dir;
      WriteFile(dir.File("QUILMA.DB"), before);
      FaultyFileSystem files;
      files.fail_writes_to = "QUILMA.DB";
      files.write_budget = budget;
      TestEnv t(files);
      CallTotals totals;
      files.note_changes_of = "QUILMA.DB";
      EXPECT_EQ(Record(t.env, dir.File("QUILMA.DB"), Parsed(name, 50700), &totals),
                RecordOutcome::kNotWritten);
      EXPECT_EQ(ReadFile(dir.File("QUILMA.DB")), before);
      // The record's old bytes back, or the append cut off again, and that synced: a power
      // cut must not bring back the torn record.
      // (What reached the disk: the torn bytes, when any were written, then the restore.)
      std::vector<std::string> restored = {std::string(name) == "BOB" ? "write" : "truncate",
                                           "commit"};
      if (budget > 0) restored.insert(restored.begin(), "write");
      EXPECT_EQ(files.changes, restored);
    }
  }
}

// A record that cannot be read is never taken for one that is not there: the caller would get
// a second record, or a failed length would make the new caller's record overwrite record 1.
// Nor is a torn record of zeros past a last record that could not be looked at once: kept, it
// would stand among the records as a nameless caller.
TEST(RecordCallTest, ADatabaseThatCannotBeReadIsNotWritten) {
  const std::string stored = RecordsFile({Stored("ALICE", 1, 1, 1), Stored("BOB", 2, 1, 1)});
  struct Case {
    std::string name;
    std::string before;
    int64_t fail_reads_from;
    bool fail_length;
    int good_reads, reads_failing;  // reads_failing 0: all after the good ones
    std::string caller;
  } cases[] = {
      {"the first record", stored, 0, false, 0, 0, "BOB"},
      {"the returning caller's record", stored, 60, false, 0, 0, "BOB"},
      {"the length", stored, 1 << 20, true, 0, 0, "BOB"},
      // The first good read is the look past the file's length.
      {"the last record, once", stored, 0, false, 1, 1, "BOB"},
      {"the last record, once, beside a torn record", stored + std::string(55, '\0'), 0, false, 1,
       1, "DAVE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("QUILMA.DB"), c.before);
    FaultyFileSystem files;
    files.fail_reads_of = "QUILMA.DB";
    files.fail_reads_from = c.fail_reads_from;
    files.fail_length = c.fail_length;
    files.reads_before_failing = c.good_reads;
    files.reads_failing = c.reads_failing;
    TestEnv t(files);
    CallTotals totals;
    EXPECT_EQ(RecordReadingTheFile(t.env, dir.File("QUILMA.DB"), Parsed(c.caller, 50700), &totals),
              RecordOutcome::kNotRead);
    EXPECT_EQ(ReadFile(dir.File("QUILMA.DB")), c.before);
  }
}

// A duplicate is told by the caller's record alone: the records after it are not read, so
// one of them that cannot be read changes nothing.
TEST(RecordCallTest, ADuplicateIsToldByTheCallersRecordAlone) {
  std::vector<CallRecord> stored = {Stored("ALICE", 50700, 1, 1)};
  for (int i = 0; i < 2000; ++i) stored.push_back(Stored("CALLER " + std::to_string(i), i, 1, 1));
  TempDir dir;
  WriteFile(dir.File("QUILMA.DB"), RecordsFile(stored));
  FaultyFileSystem files;
  files.fail_reads_of = "QUILMA.DB";
  files.fail_reads_from = 70000;   // the second block of records
  files.reads_before_failing = 2;  // the look past its length, the last record for the count
  TestEnv t(files);
  CallTotals totals;
  EXPECT_EQ(RecordReadingTheFile(t.env, dir.File("QUILMA.DB"), Parsed("ALICE", 50700), &totals),
            RecordOutcome::kDuplicate);
  EXPECT_EQ(RecordReadingTheFile(t.env, dir.File("QUILMA.DB"), Parsed("ALICE", 50800), &totals),
            RecordOutcome::kNotRead);
  EXPECT_EQ(ReadFile(dir.File("QUILMA.DB")), RecordsFile(stored));
}

#ifdef __linux__
// A real full disk: a small file system with no room for the new caller's record.
TEST(RecordCallTest, AFullFileSystemLosesNoRecord) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: needs root (it mounts a small tmpfs)";
  TempDir dir;
  if (mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=8k") != 0) {
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  }
  // 74 records fill all but 26 bytes of the database's first page; the filler takes the rest
  // of the file system, so the 75th record cannot be written whole.
  std::vector<CallRecord> records;
  for (int i = 0; i < 74; ++i) records.push_back(Stored("CALLER " + std::to_string(i), i, 1, 1));
  const std::string before = RecordsFile(records);
  WriteFile(dir.File("QUILMA.DB"), before);
  if (FILE* filler = std::fopen(dir.File("FILLER").c_str(), "wb")) {
    const std::string page(4096, 'f');
    while (std::fwrite(page.data(), 1, page.size(), filler) == page.size()) {
    }
    std::fclose(filler);
  }
  CallTotals totals;
  TestEnv t;
  RecordOutcome outcome = Record(t.env, dir.File("QUILMA.DB"), Parsed("NEWCOMER", 50700), &totals);
  const std::string after = ReadFile(dir.File("QUILMA.DB"));
  umount(dir.path().c_str());
  EXPECT_EQ(outcome, RecordOutcome::kNotWritten);
  EXPECT_EQ(after, before);
}
#endif

}  // namespace
}  // namespace trovex

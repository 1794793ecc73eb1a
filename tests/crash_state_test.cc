// A power cut after every operation of a run: the run goes through a file system that notes
// what it does, and every state the disk may be left in (every synced operation kept, of the
// others any prefix per file and per folder, pages whole, in order or with a file's new size
// ahead of its bytes) is laid out. In each the bulletin must be a whole one, the old or the
// new; then the host's next call runs there, and what the board holds after it must be what
// the two calls leave without a power cut, or what the next call leaves alone (the cut took
// the first call, which no sync had made lasting yet). No call is lost once its record is on
// the disk, none is counted twice, no day is exported twice, no torn record is kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "tests/crash_file_system.h"
#include "tests/fixtures.h"

namespace trovex::testing {
namespace {

const std::string kLog = "/board/CALLER", kBulletin = "/board/BULLETIN", kDb = "/board/QUILMA.DB";

struct Call {
  std::string time, name;
};

struct Scenario {
  std::string name;
  int callers;        // in the database before the call, CALLER 1 to CALLER n
  bool of_yesterday;  // they are the finished day's: the call exports it
  Call first, next;
  bool header = false;
  std::string callers_to_list = "10";
  bool note = false;  // an earlier run's export was cut short after its note
};

std::string Log(const std::vector<Call>& calls) {
  std::string log = LogPreamble();
  for (const Call& c : calls) {
    log += LoggedCall(kFixtureDay.short_date, c.time, 3, c.name,
                      {EventLine("Minutes Used  12", c.time)});
  }
  return log;
}

// The board before the first call, its log holding that call.
DiskState Board(const Scenario& s) {
  std::vector<CallRecord> records;
  for (int i = 1; i <= s.callers; ++i) {
    records.push_back(MakeRecord("CALLER " + std::to_string(i), 3600 + 60 * i, 1,
                                 s.of_yesterday ? kDayBefore.number : kFixtureDay.number));
  }
  DiskState disk = {
      {"/board/TROVEX.CFG", "TROVEX test\r\nline two\r\n" + kLog + "\r\n" + kBulletin + "\r\n" +
                                (s.header ? "/board/HEADER" : "") +
                                "\r\n/board/TCAN\r\n/board\r\n" + "line eight\r\n" +
                                s.callers_to_list + "\r\n"},
      {kLog, Log({s.first})},
      {"/board/TCAN", "TWIT USER\r\n"},
      {kDb, RecordsFile(records)},
      {kBulletin, "@CLS@\r\nThe bulletin before this call\r\n" + std::string(5000, '=') + "\r\n"},
  };
  if (s.header) disk["/board/HEADER"] = "@X0EWelcome to the board\r\n\r\n";
  if (s.note) {
    const std::string older =
        "\"OLDER BLOCK\",1,\"12-21-26\",\"01:00\",\"2400\",\"10\",0,0,0,0,5,"
        "\" \",\" \",\" \"\r\n\"TOTALS FOR 12-21-26\",1,5,0,0,0,0,0,0,0\r\n";
    disk["/board/12-21-26.CDF"] = older + "\"CALLER 1\",1,\"12-2";
    disk["/board/QUILMA.JNL"] = "12-21-26.CDF\r\n" + std::to_string(older.size()) + "\r\n";
  }
  return disk;
}

struct Outcome {
  DiskState disk;
  Ending ending;
};

Outcome Run(CrashFileSystem& files) {
  TestEnv t(files);
  t.environment.parent = {"PCBNODE=3"};
  const Ending ending = RunTrovex(t.env, "/board/TROVEX.CFG").ending;
  return {files.Now(), ending};
}

Outcome Run(const DiskState& disk) {
  CrashFileSystem files(disk);
  return Run(files);
}

std::string Names(const DiskState& disk) {
  std::string names;
  for (const auto& [name, bytes] : disk)
    names += " " + name + "(" + std::to_string(bytes.size()) + ")";
  return names;
}

struct Tally {
  int states = 0;
  std::vector<std::string> failures;
};

void Trial(const Scenario& s, Persistence persistence, Tally* tally) {
  const DiskState before = Board(s);
  const std::string both_calls = Log({s.first, s.next});

  CrashFileSystem first(before);
  const Outcome done = Run(first);
  ASSERT_EQ(done.ending, Ending::kCompleted) << s.name;
  const std::string new_bulletin = done.disk.at(kBulletin);
  // Once the call's record is synced, no power cut may take it.
  const int recorded = first.LastSyncOf(kDb);
  ASSERT_GT(recorded, 0);

  DiskState after_first = done.disk;
  after_first[kLog] = both_calls;
  const Outcome with_first = Run(after_first);
  DiskState skipped = before;
  skipped[kLog] = both_calls;
  const Outcome without_first = Run(skipped);
  ASSERT_EQ(with_first.ending, Ending::kCompleted);
  ASSERT_EQ(without_first.ending, Ending::kCompleted);
  ASSERT_TRUE(with_first.disk != without_first.disk) << "the first call changed nothing";

  for (int after = 0; after <= first.Operations(); ++after) {
    first.EachCrashState(after, persistence, [&](const DiskState& crashed) {
      ++tally->states;
      auto fail = [&](const std::string& what) {
        if (tally->failures.size() < 5) {
          tally->failures.push_back(s.name + ", power cut after operation " +
                                    std::to_string(after) + ": " + what + "; the disk held" +
                                    Names(crashed));
        }
      };
      const auto bulletin = crashed.find(kBulletin);
      if (bulletin == crashed.end() ||
          (bulletin->second != before.at(kBulletin) && bulletin->second != new_bulletin)) {
        fail("the bulletin is not a whole one");
      }
      DiskState next = crashed;
      next[kLog] = both_calls;  // the host logs its next call
      const Outcome o = Run(next);
      if (o.disk == with_first.disk) return;
      if (o.disk == without_first.disk && after < recorded) return;
      fail(o.disk == without_first.disk ? "the first call, synced, was lost"
                                        : "the next call left" + Names(o.disk));
    });
  }
}

TEST(CrashStateTest, APowerCutAfterAnyOperationLosesNoCallAndLeavesAWholeBulletin) {
  const Scenario scenarios[] = {
      {"a day rollover (40 callers)", 40, true, {"14:05", "JOHN SMITH"}, {"14:20", "MARY JONES"}},
      {"a merge", 3, false, {"14:05", "CALLER 2"}, {"14:20", "MARY JONES"}},
      {"an append", 3, false, {"14:05", "JOHN SMITH"}, {"14:20", "MARY JONES"}},
      {"a note already present",
       3,
       true,
       {"14:05", "JOHN SMITH"},
       {"14:20", "MARY JONES"},
       false,
       "10",
       true},
      // 62 rows and a header: the new bulletin spans pages.
      {"a bulletin rewrite",
       60,
       false,
       {"14:05", "JOHN SMITH"},
       {"14:20", "MARY JONES"},
       true,
       "0"},
  };
  for (const Scenario& s : scenarios) {
    for (Persistence p : {Persistence::kInOrder, Persistence::kSizeAhead}) {
      Tally tally;
      Trial(s, p, &tally);
      for (const std::string& failure : tally.failures) ADD_FAILURE() << failure;
      std::printf("%s, %s: %d states%s\n", s.name.c_str(),
                  p == Persistence::kInOrder ? "in order" : "size ahead of bytes", tally.states,
                  tally.failures.empty() ? ", all holding" : "");
    }
  }
}

}  // namespace
}  // namespace trovex::testing

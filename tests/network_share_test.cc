// Nodes on two machines sharing the work directory and the bulletin on a file server: one
// backing folder mounted twice through the share simulator, each mount a machine, every
// operation a round trip, locks forwarded to the server, attributes served from each
// client's cache. What held on one machine must hold here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"
#include "tests/share_mount.h"
#include "textio/text.h"

namespace trovex::testing {
namespace {

constexpr int kNodes = 10;  // nodes 0 to 9: the even ones on machine A, the odd ones on B

// The file server's folder and the two machines' mounts of it. The nodes' configurations
// and caller logs are each machine's own (in the test's folder); the work directory and the
// bulletin are on the share.
class TwoMachines {
 public:
  explicit TwoMachines(const ShareSetting& setting = {})
      : folders_(MakeFolders(dir)),
        a(dir.File("server"), dir.File("a"), setting),
        b(dir.File("server"), dir.File("b"), setting) {
    for (int node = 0; node < kNodes; ++node) {
      const std::string n = std::to_string(node);
      logs_.push_back(LogPreamble());
      WriteConfig(dir.File("NODE" + n + ".CFG"), {.caller_log = dir.File("CALLER" + n),
                                                  .bulletin = Machine(node).File("BULLETIN"),
                                                  .work_directory = Machine(node).path(),
                                                  .callers_to_list = "0"});
    }
  }
  const ShareMount& Machine(int node) const { return node % 2 == 0 ? a : b; }
  std::string Server(const std::string& name) const { return dir.File("server/" + name); }

  // The host logs a call on the node, as it does before it starts trovex.
  void Log(int node, const std::string& time, const std::string& name) {
    logs_[node] +=
        LoggedCall(kFixtureDay.short_date, time, node, name, {EventLine("Minutes Used  3", time)});
    WriteFile(dir.File("CALLER" + std::to_string(node)), logs_[node]);
  }
  std::string Run(int node, const std::string& when) const {
    return RunPlain({.dir = dir.path(),
                     .args = {"NODE" + std::to_string(node) + ".CFG"},
                     .parent_env = NodeEnvironment(std::to_string(node)),
                     .fake_time = when})
        .output;
  }
  // The node's run killed at its first call of the kind (fsync, ...) on the file, as a crash
  // of its machine ends it there.
  void RunKilledAt(int node, const std::string& when, const std::string& call,
                   const std::string& file) const {
    const std::string n = std::to_string(node);
    RunPlain({.dir = dir.path(),
              .args = {"-qq", "-o", "/dev/null", "-P", file, "-e",
                       "inject=" + call + ":signal=KILL", TrovexBinary(), "NODE" + n + ".CFG"},
              .parent_env = TracedNodeEnvironment(n),
              .fake_time = when,
              .program = kStrace,
              .discard_stderr = true});
  }
  static constexpr const char* kStrace = "/usr/bin/strace";
  // Starts the nodes at once; gives each one's output once all have ended.
  std::vector<std::string> RunAtOnce(const std::vector<int>& nodes, const std::string& when) {
    std::vector<std::string> outputs(nodes.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < nodes.size(); ++i) {
      threads.emplace_back([&, i] { outputs[i] = Run(nodes[i], when); });
    }
    for (std::thread& t : threads) t.join();
    return outputs;
  }

  TempDir dir;

 private:
  static int MakeFolders(const TempDir& dir) {
    for (const char* name : {"server", "a", "b"}) std::filesystem::create_directory(dir.File(name));
    return 0;
  }
  int folders_;

 public:
  // Declared after the folders: unmounted before the test's folder is removed.
  ShareMount a, b;

 private:
  std::vector<std::string> logs_;
};

std::vector<int> EveryNode() {
  std::vector<int> nodes(kNodes);
  for (int i = 0; i < kNodes; ++i) nodes[i] = i;
  return nodes;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A whole bulletin: one footer, at its end.
bool Whole(const std::string& bulletin) {
  const std::string footer = "@X0ETROVEX v 1.04\r\n";
  return Count(bulletin, footer) == 1 && bulletin.size() >= footer.size() &&
         bulletin.compare(bulletin.size() - footer.size(), footer.size(), footer) == 0;
}

std::string Time(int minute) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", 10 + minute / 60, minute % 60);
  return text;
}

std::string CallerOf(int node, int round) {
  return "NODE " + std::to_string(node) + " ROUND " + std::to_string(round);
}

// The names of the stored records, sorted, and whether each was recorded as one call.
std::vector<std::string> StoredNames(const std::string& database, bool* each_once) {
  std::vector<std::string> names;
  *each_once = true;
  for (const CallRecord& r : ReadRecords(database)) {
    *each_once = *each_once && r.Calls == 1;
    names.emplace_back(TrimBlanks(r.CallerName.Text()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

#define SKIP_WITHOUT_A_SHARE()                                                         \
  if (const std::string why = WhyNoShare(); !why.empty()) {                            \
    GTEST_SKIP() << "skipped: no network share can be simulated here (" << why << ")"; \
  }

// Ten nodes, five on each machine, whose calls end together round after round: every call
// is recorded once, no run gives up (ERROR 2 included), and after every round the bulletin
// read through either machine is whole.
TEST(NetworkShareTest, TenNodesOnTwoMachinesRecordEveryCallOnce) {
  SKIP_WITHOUT_A_SHARE();
  constexpr int kRounds = 30;
  TwoMachines board;
  std::vector<std::string> expected;
  int gave_up = 0, cut_bulletins = 0;
  std::string first_failure;
  for (int round = 0; round < kRounds; ++round) {
    for (int node = 0; node < kNodes; ++node) {
      board.Log(node, Time(round), CallerOf(node, round));
      expected.push_back(CallerOf(node, round));
    }
    for (const std::string& output : board.RunAtOnce(EveryNode(), kFixtureDay.At(Time(round)))) {
      if (output.find("ERROR") == std::string::npos) continue;
      ++gave_up;
      if (first_failure.empty()) first_failure = output;
    }
    for (const ShareMount* machine : {&board.a, &board.b}) {
      if (!Whole(ReadFile(machine->File("BULLETIN")))) ++cut_bulletins;
    }
  }
  EXPECT_EQ(gave_up, 0) << first_failure;
  EXPECT_EQ(cut_bulletins, 0);
  bool each_once;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(StoredNames(board.Server("QUILMA.DB"), &each_once), expected);
  EXPECT_TRUE(each_once);
  std::printf("%d runs on two machines, %d gave up\n", kNodes * kRounds, gave_up);
}

// The day's first calls: a node on machine A starts the new day while nodes on machine B
// record theirs. The finished day is exported once and every call of the new day recorded.
TEST(NetworkShareTest, ARolloverOnOneMachineWhileTheOtherRecordsExportsTheDayOnce) {
  SKIP_WITHOUT_A_SHARE();
  constexpr int kTrials = 5;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE(trial);
    TwoMachines board;
    WriteFile(board.Server("QUILMA.DB"),
              RecordsFile({MakeRecord("YESTERDAY ONE", 36000, 1, kDayBefore.number),
                           MakeRecord("YESTERDAY TWO", 37000, 2, kDayBefore.number)}));
    const std::vector<int> nodes = {0, 1, 3, 5, 7};  // one on A, four on B
    std::vector<std::string> expected;
    for (int node : nodes) {
      board.Log(node, "10:00", CallerOf(node, 0));
      expected.push_back(CallerOf(node, 0));
    }
    for (const std::string& output : board.RunAtOnce(nodes, kFixtureDay.At("10:00"))) {
      EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    }
    const std::string exported =
        ReadFile(board.Server(std::string(kDayBefore.short_date) + ".CDF"));
    EXPECT_EQ(Count(exported, "TOTALS FOR"), 1u) << exported;
    EXPECT_EQ(Count(exported, "\"YESTERDAY ONE\""), 1u);
    EXPECT_EQ(Count(exported, "\"YESTERDAY TWO\""), 1u);
    bool each_once;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(StoredNames(board.Server("QUILMA.DB"), &each_once), expected);
    EXPECT_TRUE(each_once);
  }
}

// trovex-show publishes the web page on the share through machine A, round after round, while
// the nodes of machine B rewrite the bulletin and a visitor on B reads the page: every read
// is a whole page.
TEST(NetworkShareTest, APagePublishedThroughOneMachineIsWholeThroughTheOther) {
  SKIP_WITHOUT_A_SHARE();
  constexpr int kRounds = 10;
  TwoMachines board;
  const std::vector<int> machine_b = {1, 3, 5};
  board.Log(1, Time(0), CallerOf(1, 0));
  ASSERT_EQ(board.Run(1, kFixtureDay.At(Time(0))).find("ERROR"), std::string::npos);
  auto publish = [&] {
    return RunPlain({.dir = board.dir.path(),
                     .args = {"--html", "--no-updated", board.a.File("BULLETIN"), "-o",
                              board.a.File("callers.html")},
                     .parent_env = NodeEnvironment(""),
                     .program = TrovexShowBinary()});
  };
  ASSERT_EQ(publish().exit_code, 0);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, cut_reads{0};
  std::thread visitor([&] {
    while (!done) {
      const std::string page = ReadFile(board.b.File("callers.html"));
      ++reads;
      if (page.rfind("<!DOCTYPE html>", 0) != 0 || page.find("</html>") == std::string::npos) {
        ++cut_reads;
      }
    }
  });
  int failed_publishes = 0, gave_up = 0;
  for (int round = 1; round <= kRounds; ++round) {
    for (int node : machine_b) board.Log(node, Time(round), CallerOf(node, round));
    std::thread nodes([&] {
      for (const std::string& output : board.RunAtOnce(machine_b, kFixtureDay.At(Time(round)))) {
        if (output.find("ERROR") != std::string::npos) ++gave_up;
      }
    });
    if (publish().exit_code != 0) ++failed_publishes;
    nodes.join();
  }
  done = true;
  visitor.join();
  EXPECT_EQ(failed_publishes, 0);
  EXPECT_EQ(gave_up, 0);
  EXPECT_EQ(cut_reads, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, 0);
}

// A client may take a name for missing for a while after another machine has made it, as an
// NFS client does by default. The export's note and the export itself are such names: a node
// on machine A is killed in the day's first call, with its export written but the day still
// in the database (into an export file there before, or one it made), or with the database
// emptied but the note not yet gone; machine B, which looked for those names a moment before,
// takes the next call. The day is exported once and stays exported, and no later call cuts it
// back.
TEST(NetworkShareTest, AnExportCutShortOnOneMachineIsFinishedOnceOnTheOther) {
  SKIP_WITHOUT_A_SHARE();
  if (access(TwoMachines::kStrace, X_OK) != 0) GTEST_SKIP() << "skipped: strace is not installed";
  const std::string export_name = std::string(kDayBefore.short_date) + ".CDF";
  const struct Case {
    const char* name;
    const char* call;   // the call the node on A is killed at
    const char* file;   // and its file
    std::string older;  // the export file before the day's first call; "" for none
  } kCases[] = {
      {"the export written, the day still in the database", "fsync", "12-21-26.CDF",
       "\"TOTALS FOR 12-20-26\",0,0,0,0,0,0,0,0,0\r\n"},
      {"the export made and written, the day still in the database", "fsync", "12-21-26.CDF", ""},
      {"the database emptied, the note still there", "fsync", "QUILMA.DB",
       "\"TOTALS FOR 12-20-26\",0,0,0,0,0,0,0,0,0\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string& older = c.older;
    TwoMachines board({.negative_ms = 10 * 60 * 1000});
    WriteFile(board.Server("QUILMA.DB"),
              RecordsFile({MakeRecord("YESTERDAY ONE", 36000, 1, kDayBefore.number),
                           MakeRecord("YESTERDAY TWO", 37000, 2, kDayBefore.number)}));
    if (!older.empty()) WriteFile(board.Server(export_name), older);
    // B now takes for missing what is missing.
    EXPECT_FALSE(PathExists(board.b.File("QUILMA.JNL")));
    EXPECT_EQ(PathExists(board.b.File(export_name)), !older.empty());
    board.Log(0, "10:00", CallerOf(0, 0));
    board.RunKilledAt(0, kFixtureDay.At("10:00"), c.call, board.a.File(c.file));
    ASSERT_TRUE(PathExists(board.Server("QUILMA.JNL")));  // the crash left the note
    board.Log(1, "10:01", CallerOf(1, 0));
    EXPECT_EQ(board.Run(1, kFixtureDay.At("10:01")).find("ERROR"), std::string::npos);
    // A's next call, which looks at the note afresh.
    board.Log(2, "10:02", CallerOf(2, 0));
    EXPECT_EQ(board.Run(2, kFixtureDay.At("10:02")).find("ERROR"), std::string::npos);
    const std::string exported = ReadFile(board.Server(export_name));
    EXPECT_EQ(exported.substr(0, older.size()), older);
    EXPECT_EQ(Count(exported, "TOTALS FOR 12-21-26"), 1u) << exported;
    EXPECT_EQ(Count(exported, "\"YESTERDAY ONE\""), 1u);
    EXPECT_EQ(Count(exported, "\"YESTERDAY TWO\""), 1u);
    EXPECT_FALSE(PathExists(board.Server("QUILMA.JNL")));
    bool each_once;
    const std::vector<std::string> stored = StoredNames(board.Server("QUILMA.DB"), &each_once);
    EXPECT_TRUE(each_once);
    EXPECT_TRUE(std::binary_search(stored.begin(), stored.end(), CallerOf(1, 0)));
    EXPECT_TRUE(std::binary_search(stored.begin(), stored.end(), CallerOf(2, 0)));
  }
}

// A share whose clients keep serving a file's attributes from their cache after a lock is
// granted, as a wrongly mounted one does: a node may hold the database with a length from
// before another machine's append. A day's database is read whole under the hold, to where
// the read ends, so its end is the server's; a larger one has its end looked at, and a call
// that would be appended over the other machine's record is refused with ERROR 1. So every
// call is recorded once or reported, and none is lost unseen. The figures show what such a
// share costs.
TEST(NetworkShareTest, AShareServingStaleLengthsLosesNoCallUnseen) {
  SKIP_WITHOUT_A_SHARE();
  constexpr int kRounds = 10;
  TwoMachines board({.cache_ms = 1000, .harsh = true});
  int refused = 0, other_errors = 0;
  std::vector<std::string> recorded_or_refused;
  std::vector<std::string> refused_calls;
  for (int round = 0; round < kRounds; ++round) {
    for (int node = 0; node < kNodes; ++node) board.Log(node, Time(round), CallerOf(node, round));
    const std::vector<std::string> outputs =
        board.RunAtOnce(EveryNode(), kFixtureDay.At(Time(round)));
    for (int node = 0; node < kNodes; ++node) {
      if (outputs[node].find("ERROR 1:") != std::string::npos) {
        ++refused;
        refused_calls.push_back(CallerOf(node, round));
      } else if (outputs[node].find("ERROR") != std::string::npos &&
                 outputs[node].find("ERROR 2:") == std::string::npos) {
        ++other_errors;
      }
    }
  }
  bool each_once;
  std::vector<std::string> stored = StoredNames(board.Server("QUILMA.DB"), &each_once);
  EXPECT_TRUE(each_once);
  EXPECT_EQ(std::unique(stored.begin(), stored.end()), stored.end());
  const int calls = kNodes * kRounds;
  const int lost_unseen = calls - static_cast<int>(stored.size()) - refused;
  for (const std::string& name : refused_calls) {
    EXPECT_FALSE(std::binary_search(stored.begin(), stored.end(), name)) << name;
  }
  EXPECT_EQ(lost_unseen, 0);
  EXPECT_EQ(other_errors, 0);
  std::printf("stale lengths: %d calls, %zu recorded, %d refused with ERROR 1, %d lost unseen\n",
              calls, stored.size(), refused, lost_unseen);
}

// --check looks the shared folders up in the machine's mount table: a share that passes no
// locks to its server is named as a danger for a board on several machines, with what to
// change; one that passes them is not.
TEST(NetworkShareTest, CheckNamesAShareThatPassesNoLocks) {
  SKIP_WITHOUT_A_SHARE();
  const struct Case {
    const char* type;
    bool danger;
  } kCases[] = {{"share", false}, {"sshfs", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    TwoMachines board({.latency_us = 0, .jitter_us = 0, .type = c.type});
    board.Log(0, "10:00", CallerOf(0, 0));
    const std::string output = RunPlain({.dir = board.dir.path(),
                                         .args = {"--check", "NODE0.CFG"},
                                         .parent_env = NodeEnvironment("0")})
                                   .output;
    const std::string danger = "  ! " + board.a.path() + " lies on " + board.a.path() + " (fuse." +
                               c.type +
                               "), a danger for a board with nodes on more than one machine: "
                               "it passes no locks to the server";
    EXPECT_EQ(output.find(danger) != std::string::npos, c.danger) << output;
    EXPECT_EQ(output.find("a danger for a board") != std::string::npos, c.danger) << output;
  }
}

}  // namespace
}  // namespace trovex::testing

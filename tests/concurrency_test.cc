// Nodes running at the same moment against one call database and one bulletin.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"
#include "textio/text.h"

namespace trovex::testing {
namespace {

// A board of nine nodes sharing the work directory and the bulletin of one installation;
// node n has its own configuration NODEn.CFG and caller log CALLERn, with one call by CALLER n.
class Board : public Installation {
 public:
  Board() {
    for (int node = 1; node <= 9; ++node) {
      const std::string n = std::to_string(node);
      WriteFile(dir.File("CALLER" + n),
                LogPreamble() + LoggedCall("01-02-94", "09:0" + std::to_string(node), node,
                                           "CALLER " + n, {EventLine("Minutes Used  5")}));
      WriteConfig(dir.File("NODE" + n + ".CFG"), {.caller_log = dir.File("CALLER" + n),
                                                  .bulletin = dir.File("BULLETIN"),
                                                  .work_directory = dir.path()});
    }
  }
  // Starts nodes 1 to `nodes` at once and gives each one's output once all have ended.
  std::vector<std::string> RunAllAt(const std::string& when, int nodes) {
    std::vector<std::string> outputs(nodes);
    std::vector<std::thread> threads;
    for (int node = 1; node <= nodes; ++node) {
      threads.emplace_back([this, node, when, &outputs] {
        outputs[node - 1] = RunPlain({.dir = dir.path(),
                                      .args = {"NODE" + std::to_string(node) + ".CFG"},
                                      .parent_env = NodeEnvironment(std::to_string(node)),
                                      .fake_time = when})
                                .output;
      });
    }
    for (std::thread& t : threads) t.join();
    return outputs;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names = RecordedNames();
    std::sort(names.begin(), names.end());
    return names;
  }
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const std::string kYesterday = RecordsFile(
    {MakeRecord("YESTERDAY ONE", 36000, 1, 5115), MakeRecord("YESTERDAY TWO", 37000, 2, 5115)});

void ExpectExportedOnce(const Board& board) {
  const std::string exported = ReadFile(board.dir.File("01-01-94.CDF"));
  EXPECT_EQ(Count(exported, "TOTALS FOR 01-01-94"), 1u) << exported;
  EXPECT_EQ(Count(exported, "\"YESTERDAY ONE\""), 1u);
  EXPECT_EQ(Count(exported, "\"YESTERDAY TWO\""), 1u);
}

void ExpectOneWholeBulletin(const Board& board) {
  const std::string bulletin = ReadFile(board.dir.File("BULLETIN"));
  EXPECT_EQ(Count(bulletin, "@X0ETROVEX v 1.04\r\n"), 1u);
  EXPECT_EQ(bulletin.substr(bulletin.size() - 19), "@X0ETROVEX v 1.04\r\n");
}

TEST(ConcurrencyTest, NodesStartingTheDayTogetherExportItOnceAndRecordEveryCall) {
  Board board;
  WriteFile(board.dir.File("QUILMA.DB"), kYesterday);
  board.RunAllAt("1994-01-02 10:00:00", 3);
  ExpectExportedOnce(board);
  EXPECT_EQ(board.Names(), (std::vector<std::string>{"CALLER 1", "CALLER 2", "CALLER 3"}));
  ExpectOneWholeBulletin(board);
}

// Ten nodes whose calls end at the same moment, round after round: each one's pause asks
// for the database again and again, a few milliseconds apart and drawn anew, so nodes that
// met do not meet again in step. Every run gets through, every call is recorded once, and the
// last bulletin written in each round shows every call recorded so far.
TEST(ConcurrencyTest, TenNodesAtOnceRoundAfterRoundAllGetThrough) {
  constexpr int kNodes = 10, kRounds = 30;
  TempDir dir;
  std::vector<std::string> logs(kNodes, LogPreamble());
  for (int node = 0; node < kNodes; ++node) {
    const std::string n = std::to_string(node);
    WriteConfig(dir.File("NODE" + n + ".CFG"), {.caller_log = dir.File("CALLER" + n),
                                                .bulletin = dir.File("BULLETIN"),
                                                .work_directory = dir.path(),
                                                .callers_to_list = "0"});
  }
  int gave_up = 0, stale_bulletins = 0;
  std::string first_failure, first_stale;
  for (int round = 0; round < kRounds; ++round) {
    const std::string time = (round < 10 ? "10:0" : "10:") + std::to_string(round);
    for (int node = 0; node < kNodes; ++node) {
      logs[node] += LoggedCall(kFixtureDay.short_date, time, node,
                               "NODE " + std::to_string(node) + " ROUND " + std::to_string(round),
                               {EventLine("Minutes Used  3", time)});
      WriteFile(dir.File("CALLER" + std::to_string(node)), logs[node]);
    }
    std::vector<std::string> outputs(kNodes);
    std::vector<std::thread> threads;
    for (int node = 0; node < kNodes; ++node) {
      threads.emplace_back([&, node] {
        outputs[node] = RunPlain({.dir = dir.path(),
                                  .args = {"NODE" + std::to_string(node) + ".CFG"},
                                  .parent_env = NodeEnvironment(std::to_string(node)),
                                  .fake_time = kFixtureDay.At(time)})
                            .output;
      });
    }
    for (std::thread& t : threads) t.join();
    for (const std::string& output : outputs) {
      if (output.find("ERROR") == std::string::npos) continue;
      ++gave_up;
      if (first_failure.empty()) first_failure = output;
    }
    const std::string bulletin = ReadFile(dir.File("BULLETIN"));
    for (int node = 0; node < kNodes; ++node) {
      const std::string name = "NODE " + std::to_string(node) + " ROUND " + std::to_string(round);
      if (bulletin.find(name) != std::string::npos) continue;
      ++stale_bulletins;
      if (first_stale.empty()) first_stale = name + " missing from the last bulletin";
      break;
    }
  }
  EXPECT_EQ(gave_up, 0) << first_failure;
  EXPECT_EQ(stale_bulletins, 0) << first_stale;
  const std::vector<CallRecord> records = ReadRecords(dir.File("QUILMA.DB"));
  EXPECT_EQ(records.size(), size_t{kNodes * kRounds});
  std::vector<std::string> names;
  for (const CallRecord& r : records) {
    EXPECT_EQ(r.Calls, 1);
    names.emplace_back(TrimBlanks(r.CallerName.Text()));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  std::printf("%d runs of %d nodes at once, %d gave up, %d rounds' last bulletins missed a call\n",
              kNodes * kRounds, kNodes, gave_up, stale_bulletins);
}

// The host shows the bulletin to a slow caller for six seconds while three nodes end their
// calls half a second apart. A node waiting for the bulletin holds nothing the others need:
// every call is recorded, and each run either writes the bulletin or says ERROR 2.
TEST(ConcurrencyTest, ABulletinHeldLongByTheHostCostsNoCall) {
  Board board;
  WriteFile(board.dir.File("BULLETIN"), "the old bulletin\r\n");
  HeldFile host(board.dir.File("BULLETIN"), "exclusive", 6000);
  std::vector<std::string> outputs(3);
  std::vector<std::thread> threads;
  for (int node = 1; node <= 3; ++node) {
    threads.emplace_back([&, node] {
      outputs[node - 1] = RunPlain({.dir = board.dir.path(),
                                    .args = {"NODE" + std::to_string(node) + ".CFG"},
                                    .parent_env = NodeEnvironment(std::to_string(node)),
                                    .fake_time = "1994-01-02 10:00:00"})
                              .output;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& output : outputs) {
    const bool written = output.find("ERROR") == std::string::npos;
    EXPECT_TRUE(written || output.find("ERROR 2: Error Opening BULLETIN") != std::string::npos)
        << output;
  }
  EXPECT_EQ(board.Names(), (std::vector<std::string>{"CALLER 1", "CALLER 2", "CALLER 3"}));
  host.Wait();
}

// The waits of one node's pauses, from a trace of its sleeps, in microseconds.
std::vector<long> TracedWaits(const std::string& trace) {
  std::vector<long> waits;
  const std::string field = "tv_nsec=";
  for (size_t at = trace.find(field); at != std::string::npos; at = trace.find(field, at + 1)) {
    waits.push_back(std::stol(trace.substr(at + field.size())) / 1000);
  }
  return waits;
}

// Two nodes that meet a held database at the same moment, each its own process: their pauses
// are drawn apart, so that they do not ask for the database again in step.
TEST(ConcurrencyTest, NodesStartedTogetherDrawDifferentPauses) {
  if (!PathExists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  Board board;
  WriteFile(board.dir.File("QUILMA.DB"), "");
  HeldFile other(board.dir.File("QUILMA.DB"), "exclusive", 3000);
  std::vector<std::vector<long>> waits(2);
  std::vector<std::thread> threads;
  for (int node = 1; node <= 2; ++node) {
    threads.emplace_back([&, node] {
      const std::string trace = board.dir.File("trace" + std::to_string(node));
      RunPlain({.dir = board.dir.path(),
                .args = {"-qq", "-e", "trace=clock_nanosleep,nanosleep", "-e", "signal=none", "-o",
                         trace, TrovexBinary(), "NODE" + std::to_string(node) + ".CFG"},
                .parent_env = TracedNodeEnvironment(std::to_string(node)),
                .fake_time = "1994-01-02 10:00:00",
                .program = "/usr/bin/strace"});
      waits[node - 1] = TracedWaits(ReadFile(trace));
      std::remove(trace.c_str());
    });
  }
  for (std::thread& t : threads) t.join();
  other.Wait();
  // Two pauses of about a second each, in waits of at most 37.5 ms.
  ASSERT_GE(waits[0].size(), 5u);
  ASSERT_GE(waits[1].size(), 5u);
  waits[0].resize(5);
  waits[1].resize(5);
  EXPECT_NE(waits[0], waits[1]);
}

// The trovex process whose working directory is dir, once its trace says it has stopped;
// -1 when it never does.
pid_t StoppedTrovex(const std::string& dir, const std::string& trace) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!PathExists(trace) || ReadFile(trace).find("stopped by SIGSTOP") == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string proc = entry.path();
    if (std::filesystem::read_symlink(proc + "/exe", ignored) == TrovexBinary() &&
        std::filesystem::read_symlink(proc + "/cwd", ignored) == dir) {
      return std::stoi(entry.path().filename());
    }
  }
  return -1;
}

// A node opens the bulletin to hold it; before its hold is taken, another node renames its
// new bulletin over the old one and holds that. The first node's hold, on a file no longer
// named so, keeps nobody out: it is let go, and the bulletin of that name asked for again.
TEST(ConcurrencyTest, TwoReplacementsOfTheBulletinNeverMeet) {
  if (!PathExists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  Installation install;
  const std::string bulletin = install.dir.File("BULLETIN"), trace = install.dir.File("trace");
  WriteFile(bulletin, "yesterday\r\n");
  // The first node stops right after its open of the bulletin.
  HostRun run = install.Run("3");
  run.parent_env = TracedNodeEnvironment("3");
  run.program = "/usr/bin/strace";
  run.args = {"-qq",
              "-P",
              bulletin,
              "-e",
              "trace=openat",
              "-e",
              "inject=openat:signal=SIGSTOP:when=1",
              "-o",
              trace,
              TrovexBinary(),
              "TROVEX.CFG"};
  PlainRun first;
  std::thread node([&] { first = RunPlain(run); });
  const pid_t stopped = StoppedTrovex(install.dir.path(), trace);
  std::optional<OpenResult> other;
  if (stopped > 0) {
    WriteFile(install.dir.File("OTHER"), "the other node's\r\n");
    std::filesystem::rename(install.dir.File("OTHER"), bulletin);
    other = SystemFileSystem().Open(bulletin, Access::kWrite, Share::kDenyAll);
    kill(stopped, SIGCONT);
  }
  node.join();
  ASSERT_GT(stopped, 0) << "the node never stopped after its open of the bulletin";
  ASSERT_NE(other->file, nullptr);
  EXPECT_NE(first.output.find("ERROR 2: Error Opening BULLETIN"), std::string::npos)
      << first.output;
  EXPECT_EQ(ReadFile(bulletin), "the other node's\r\n");
  EXPECT_FALSE(PathExists(bulletin + ".NEW"));
  std::remove(trace.c_str());
}

TEST(ConcurrencyTest, TheSameCallsAgainAreDuplicates) {
  Board board;
  board.RunAllAt("1994-01-02 10:00:00", 3);
  std::vector<std::string> again = board.RunAllAt("1994-01-02 10:05:00", 3);
  for (const std::string& output : again) {
    EXPECT_NE(output.find("DUPLICATE record found - exiting."), std::string::npos) << output;
  }
  for (const CallRecord& r : ReadRecords(board.dir.File("QUILMA.DB"))) EXPECT_EQ(r.Calls, 1);
}

}  // namespace
}  // namespace trovex::testing

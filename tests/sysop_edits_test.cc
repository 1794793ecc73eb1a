// The sysop rewriting the TCAN list or the header while the nodes run: a second process
// rewrites the file in place again and again, with a lock and without one, while nine nodes
// take their calls. No node takes a list or a header half rewritten for a whole one.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex::testing {
namespace {

constexpr int kNodes = 9;
constexpr int kRounds = 3;

// A board of nine nodes sharing the TCAN list, the header, the bulletin and the work
// directory; node n has its own configuration NODEn.CFG and caller log CALLERn.
class Board : public Installation {
 public:
  Board() {
    for (int node = 1; node <= kNodes; ++node) {
      WriteConfig(dir.File(Config(node)), {.caller_log = dir.File("CALLER" + std::to_string(node)),
                                           .bulletin = dir.File("BULLETIN"),
                                           .header = dir.File("HEADER"),
                                           .exclusions = dir.File("TCAN"),
                                           .work_directory = dir.path()});
    }
  }
  static std::string Config(int node) { return "NODE" + std::to_string(node) + ".CFG"; }
  // Each node's next call, by `name` (its node number after it where numbered), a minute
  // after its last: a new call, never a duplicate.
  void NextCalls(const std::string& name, bool numbered) {
    ++round_;
    for (int node = 1; node <= kNodes; ++node) {
      const std::string minute = std::to_string(10 + round_);
      WriteFile(dir.File("CALLER" + std::to_string(node)),
                LogPreamble() + LoggedCall(kFixtureDay.short_date, "14:" + minute, node,
                                           numbered ? name + " " + std::to_string(node) : name,
                                           {EventLine("Minutes Used  5", "14:" + minute)}));
    }
  }
  // Runs every node at once; each one's output.
  std::vector<std::string> RunAll() {
    std::vector<std::string> outputs(kNodes);
    std::vector<std::thread> threads;
    for (int node = 1; node <= kNodes; ++node) {
      threads.emplace_back([this, node, &outputs] {
        outputs[node - 1] = RunPlain({.dir = dir.path(),
                                      .args = {Config(node)},
                                      .parent_env = NodeEnvironment(std::to_string(node))})
                                .output;
      });
    }
    for (std::thread& t : threads) t.join();
    return outputs;
  }

 private:
  int round_ = 0;
};

// The sysop's editor, rewriting path in turns between two versions until it is stopped.
class Rewriter {
 public:
  Rewriter(const std::string& path, bool locks, const std::string& first,
           const std::string& second)
      : child_({RewriterBinary(), path, locks ? "lock" : "none", first, second}, {}) {
    started_ = child_.ReadLine() == "rewriting";
  }
  bool started() const { return started_; }
  // Stops it at the end of a rewrite; how many it made.
  std::string Stop() {
    child_.Signal(SIGTERM);
    const std::string made = child_.ReadLine();
    child_.Wait();
    return made;
  }

 private:
  Child child_;
  bool started_ = false;
};

// Names of callers who are no caller of this board, a line each, then the listed one last: a
// list cut anywhere before its end has lost him.
std::string ListEndingWith(int names, const std::string& listed) {
  std::string list;
  for (int i = 1; i <= names; ++i) list += "ANOTHER TWIT " + std::to_string(i) + "\r\n";
  return list + listed + "\r\n";
}

std::string HeaderOf(int lines) {
  std::string header;
  for (int i = 1; i <= lines; ++i) {
    header += "@X0FWelcome to the board, line " + std::to_string(i) + "\r\n";
  }
  return header;
}

int Count(const std::vector<std::string>& outputs, const std::string& part) {
  return static_cast<int>(std::count_if(outputs.begin(), outputs.end(), [&](const std::string& o) {
    return o.find(part) != std::string::npos;
  }));
}

TEST(SysopEditsTest, AListRewrittenWhileNodesRunNeverPublishesTheCallerOnIt) {
  for (bool locks : {true, false}) {
    SCOPED_TRACE(locks ? "a writer that locks" : "a writer that locks nothing");
    Board board;
    const std::string first = ListEndingWith(20, "JOHN SMITH");
    const std::string second = ListEndingWith(30, "JOHN SMITH");
    WriteFile(board.dir.File("TCAN"), first);
    int excluded = 0, refused = 0;
    {
      Rewriter rewriter(board.dir.File("TCAN"), locks, first, second);
      ASSERT_TRUE(rewriter.started());
      for (int round = 0; round < kRounds; ++round) {
        board.NextCalls("JOHN SMITH", false);
        const std::vector<std::string> outputs = board.RunAll();
        excluded += Count(outputs, "CALLER JOHN SMITH excluded");
        refused += Count(outputs, "ERROR 3: Error Reading TCAN File");
        EXPECT_EQ(board.RecordedNames(), std::vector<std::string>{}) << outputs[0];
      }
      std::printf("%s: %d runs excluded him, %d refused the list as being rewritten; %s\n",
                  locks ? "locking writer" : "writer without a lock", excluded, refused,
                  rewriter.Stop().c_str());
    }
    // Every run either found him on a whole list or refused a list still changing.
    EXPECT_EQ(excluded + refused, kNodes * kRounds);
    EXPECT_FALSE(PathExists(board.dir.File("BULLETIN")));
    // Once the sysop is done, the list is read as it stands.
    board.NextCalls("JOHN SMITH", false);
    EXPECT_EQ(Count(board.RunAll(), "CALLER JOHN SMITH excluded"), kNodes);
    EXPECT_EQ(board.RecordedNames(), std::vector<std::string>{});
  }
}

TEST(SysopEditsTest, AHeaderRewrittenWhileNodesRunNeverCutsTheBulletin) {
  for (bool locks : {true, false}) {
    SCOPED_TRACE(locks ? "a writer that locks" : "a writer that locks nothing");
    Board board;
    const std::string first = HeaderOf(3), second = HeaderOf(5);
    WriteFile(board.dir.File("HEADER"), first);
    board.NextCalls("CALLER", true);
    board.RunAll();
    ASSERT_EQ(ReadFile(board.dir.File("BULLETIN")).substr(0, first.size()), first);
    int kept = 0;
    {
      Rewriter rewriter(board.dir.File("HEADER"), locks, first, second);
      ASSERT_TRUE(rewriter.started());
      for (int round = 0; round < kRounds; ++round) {
        board.NextCalls("CALLER", true);
        const std::vector<std::string> outputs = board.RunAll();
        kept += Count(outputs, "ERROR 2");
        // The bulletin callers see is a whole one: one version of the header, then the table.
        const std::string bulletin = ReadFile(board.dir.File("BULLETIN"));
        const bool whole = (bulletin.starts_with(first) &&
                            bulletin.substr(first.size(), 5) == "@X08\xDA") ||
                           (bulletin.starts_with(second) &&
                            bulletin.substr(second.size(), 5) == "@X08\xDA");
        EXPECT_TRUE(whole) << bulletin.substr(0, 400);
      }
      std::printf("%s: %d of %d runs kept the old bulletin; %s\n",
                  locks ? "locking writer" : "writer without a lock", kept, kNodes * kRounds,
                  rewriter.Stop().c_str());
    }
    // No call is lost to a header being rewritten: each is recorded, once.
    const std::vector<CallRecord> records = ReadRecords(board.dir.File("QUILMA.DB"));
    EXPECT_EQ(records.size(), static_cast<size_t>(kNodes));
    for (const CallRecord& r : records) EXPECT_EQ(r.Calls, kRounds + 1);
  }
}

}  // namespace
}  // namespace trovex::testing

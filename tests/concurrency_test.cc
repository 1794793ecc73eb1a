// Nodes running at the same moment against one call database and one bulletin.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"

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

// Nine nodes in lockstep: their retries meet again a second later, so a node may still find
// the database held at its third attempt. Its call is then reported, never lost unseen.
TEST(ConcurrencyTest, NineNodesAtOnceRecordOrReportEveryCall) {
  Board board;
  WriteFile(board.dir.File("QUILMA.DB"), kYesterday);
  std::vector<std::string> outputs = board.RunAllAt("1994-01-02 10:00:00", 9);
  ExpectExportedOnce(board);
  std::vector<std::string> names = board.Names();
  for (int node = 1; node <= 9; ++node) {
    const std::string name = "CALLER " + std::to_string(node);
    const bool recorded = std::find(names.begin(), names.end(), name) != names.end();
    const bool reported =
        outputs[node - 1].find("ERROR 1: Error Opening File QUILMA.DB .....") != std::string::npos;
    EXPECT_NE(recorded, reported) << name << "\n" << outputs[node - 1];
  }
  EXPECT_FALSE(names.empty());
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

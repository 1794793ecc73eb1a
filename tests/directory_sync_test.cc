// A file system that refuses to sync a directory at all (several SMB servers and FUSE file
// systems answer EINVAL, ENOTSUP (EOPNOTSUPP) or ENOSYS) runs the board as any other; an I/O error
// of the same sync is still a failure. The refusals are the kernel's answers, injected with strace
// into each directory sync of a run in turn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex::testing {
namespace {

constexpr const char* kStrace = "/usr/bin/strace";

HostRun Traced(const Installation& install, const std::vector<std::string>& options) {
  HostRun run = install.Run("3");
  run.parent_env = TracedNodeEnvironment("3");
  run.program = kStrace;
  run.args = options;
  run.args.insert(run.args.end(), {TrovexBinary(), "TROVEX.CFG"});
  run.discard_stderr = true;
  return run;
}

// The boards whose first call syncs the installation's folder: a new board's, whose
// database is made, and a new day's, whose export is made and its note written and removed.
struct Board {
  const char* name;
  void (*lay)(const Installation&);
};
constexpr Board kBoards[] = {
    {"a new board", [](const Installation&) {}},
    {"a new day",
     [](const Installation& install) {
       WriteFile(install.dir.File("QUILMA.DB"),
                 RecordsFile({MakeRecord("ANN", 36000, 1, kDayBefore.number)}));
     }},
};

// The numbers (from 1, among the run's fsync calls) of the calls that sync the installation's
// folder on the board's first call.
std::vector<int> DirectorySyncs(const Board& board) {
  Installation install;
  board.lay(install);
  const std::string trace = install.dir.File(".trace");
  RunPlain(Traced(install, {"-qq", "-y", "-e", "trace=fsync", "-o", trace}));
  const std::string text = ReadFile(trace);
  std::remove(trace.c_str());
  std::vector<int> syncs;
  int n = 0;
  for (size_t at = text.find("fsync("); at != std::string::npos; at = text.find("fsync(", at + 1)) {
    ++n;
    if (text.compare(text.find('<', at), install.dir.path().size() + 2,
                     "<" + install.dir.path() + ">") == 0) {
      syncs.push_back(n);
    }
  }
  return syncs;
}

TEST(DirectorySyncTest, ARefusedDirectorySyncIsNoFailureButAnIoErrorIs) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "skipped: strace is not installed";
  const struct Case {
    const char* error;
    bool fails;
  } kCases[] = {{"EINVAL", false}, {"EOPNOTSUPP", false}, {"ENOSYS", false}, {"EIO", true}};
  for (const Board& board : kBoards) {
    const std::vector<int> syncs = DirectorySyncs(board);
    EXPECT_FALSE(syncs.empty()) << board.name;
    for (const Case& c : kCases) {
      for (int when : syncs) {
        SCOPED_TRACE(std::string(board.name) + ": " + c.error + " for fsync " +
                     std::to_string(when));
        Installation install;
        board.lay(install);
        const std::string inject =
            "inject=fsync:error=" + std::string(c.error) + ":when=" + std::to_string(when);
        const std::string output = RunPlain(Traced(install, {"-qq", "-e", inject})).output;
        EXPECT_EQ(output.find("ERROR") != std::string::npos, c.fails) << output;
        if (!c.fails) {
          EXPECT_EQ(install.RecordedNames(), std::vector<std::string>{"JOHN SMITH"});
          EXPECT_NE(ReadFile(install.dir.File("BULLETIN")).find("JOHN SMITH"), std::string::npos);
        }
      }
    }
  }
}

}  // namespace
}  // namespace trovex::testing

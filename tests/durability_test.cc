// What a run leaves on the disk before it ends, seen in the real binary's system calls: every
// write to the call database and to the export file is followed by its sync while the file is
// still open, so that a power cut after the run cannot take back a call it counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex::testing {
namespace {

// The run's file system calls, one a line, each descriptor followed by its path.
std::vector<std::string> Traced(const Installation& install) {
  const std::string out = install.dir.File(".trace");
  HostRun run = install.Run("3");
  run.parent_env = TracedNodeEnvironment("3");
  run.program = "/usr/bin/strace";
  run.args = {"-f",
              "-qq",
              "-y",
              "-e",
              "trace=write,pwrite64,ftruncate,fsync,fdatasync,close",
              "-o",
              out,
              TrovexBinary(),
              "TROVEX.CFG"};
  EXPECT_EQ(RunPlain(run).exit_code, 0);
  std::vector<std::string> lines;
  const std::string trace = ReadFile(out);
  std::remove(out.c_str());
  for (size_t start = 0, end; start < trace.size(); start = end + 1) {
    end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    lines.push_back(trace.substr(start, end - start));
  }
  return lines;
}

bool Calls(const std::string& line, const std::string& call, const std::string& file) {
  return line.find(" " + call + "(") != std::string::npos &&
         line.find(file + ">") != std::string::npos;
}

// The last change to the file (a write or a cut) is followed by a sync of it that succeeded,
// before the file is closed.
void ExpectSyncedAfterLastChange(const std::vector<std::string>& trace, const std::string& file) {
  int last_change = -1;
  for (int i = 0; i < static_cast<int>(trace.size()); ++i) {
    if (Calls(trace[i], "pwrite64", file) || Calls(trace[i], "write", file) ||
        Calls(trace[i], "ftruncate", file)) {
      last_change = i;
    }
  }
  ASSERT_NE(last_change, -1) << file << " was never written";
  for (int i = last_change + 1; i < static_cast<int>(trace.size()); ++i) {
    if (Calls(trace[i], "fsync", file) || Calls(trace[i], "fdatasync", file)) {
      EXPECT_NE(trace[i].find(") = 0"), std::string::npos) << trace[i];
      return;
    }
    if (Calls(trace[i], "close", file)) break;
  }
  ADD_FAILURE() << file << " was closed or left without a sync after line " << last_change << ": "
                << trace[last_change];
}

TEST(DurabilityTest, EveryChangeToTheDatabaseAndTheExportReachesTheDisk) {
  if (!PathExists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  const std::string day_before_export = "/" + std::string(kDayBefore.short_date) + ".CDF";
  struct Case {
    std::string name;
    std::string database;  // before the run
    std::vector<std::string> synced;
    std::vector<std::string> names_after;  // the records after the run: what kind of run it was
  } cases[] = {
      {"a new caller appended",
       RecordsFile({MakeRecord("MARY JONES", 36000, 1, kFixtureDay.number)}),
       {"/QUILMA.DB"},
       {"MARY JONES", "JOHN SMITH"}},
      {"a returning caller merged",
       RecordsFile({MakeRecord("JOHN SMITH", 36000, 1, kFixtureDay.number)}),
       {"/QUILMA.DB"},
       {"JOHN SMITH"}},
      {"the first call of a day",
       RecordsFile({MakeRecord("YESTERDAY", 36000, 1, kDayBefore.number)}),
       {day_before_export, "/QUILMA.DB"},
       {"JOHN SMITH"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation install;
    WriteFile(install.dir.File("QUILMA.DB"), c.database);
    std::vector<std::string> trace = Traced(install);
    for (const std::string& file : c.synced) ExpectSyncedAfterLastChange(trace, file);
    EXPECT_EQ(install.RecordedNames(), c.names_after);
    EXPECT_EQ(PathExists(install.dir.File(day_before_export.substr(1))), c.synced.size() == 2);
  }
}

}  // namespace
}  // namespace trovex::testing

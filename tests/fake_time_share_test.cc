// Every program the tests put on a clock keeps its state in the suite's shared pair, also one
// that runs as another user: a program that cannot attach makes a pair of its own, named after
// its process id, which a stale file of another user may already hold and a kill leaves behind.
#include "tests/fake_time_share.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/harness.h"

namespace trovex::testing {
namespace {

TEST(FakeTimeShareTest, EveryProgramOnTheClockSharesTheSuitesPair) {
  const std::vector<std::string> says_its_pair = {"/bin/sh", "-c", "echo \"$FAKETIME_SHARED\""};
  struct Case {
    const char* name;
    std::vector<std::string> run_as;
  } cases[] = {
      {"the program itself", {}},
      {"a program run as another user",
       {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}},
  };
  const std::string shared = FakeTimeEntries(kFixtureDay.At("14:30")).back();
  ASSERT_EQ(shared.rfind("FAKETIME_SHARED=", 0), 0u);
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.run_as.empty() && geteuid() != 0) continue;  // only root can change its user
    std::vector<std::string> argv = c.run_as;
    argv.insert(argv.end(), says_its_pair.begin(), says_its_pair.end());
    HostRun run{.dir = dir.path(),
                .args = std::vector<std::string>(argv.begin() + 1, argv.end()),
                .parent_env = NodeEnvironment(""),
                .program = argv[0]};
    EXPECT_EQ(RunPlain(run).output, shared.substr(16) + "\n");
  }
}

}  // namespace
}  // namespace trovex::testing

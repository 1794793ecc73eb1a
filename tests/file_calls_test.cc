// What a run asks of the system besides its work, seen in the real binary's system calls: a
// node that calls the host's name service or opens a file twice waits for it on every call.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex::testing {
namespace {

// The run's calls of the given kinds, as strace writes them, each descriptor with its path.
std::string Traced(const Installation& install, const std::vector<std::string>& args,
                   const std::string& calls) {
  const std::string out = install.dir.File(".trace");
  HostRun run = install.Run("3");
  run.parent_env = TracedNodeEnvironment("3");
  run.program = "/usr/bin/strace";
  run.args = {"-f", "-qq", "-y", "-e", "trace=" + calls, "-o", out, TrovexBinary()};
  run.args.insert(run.args.end(), args.begin(), args.end());
  EXPECT_EQ(RunPlain(run).exit_code, 0);
  const std::string trace = ReadFile(out);
  std::remove(out.c_str());
  return trace;
}

// Every file the run looks at is there to be looked at: a header, a TCAN file, a database.
void FurnishBoard(Installation& install) {
  WriteFile(install.dir.File("HEADER"), "Welcome\r\n");
  WriteFile(install.dir.File("TCAN"), "PEST CONTROL\r\n");
  WriteFile(install.dir.File("QUILMA.DB"),
            RecordsFile({MakeRecord("EARLIER CALLER", 36000, 1, kFixtureDay.number)}));
  WriteConfig(install.dir.File("TROVEX.CFG"), {.caller_log = install.dir.File("CALLER"),
                                               .bulletin = install.dir.File("BULLETIN"),
                                               .header = install.dir.File("HEADER"),
                                               .exclusions = install.dir.File("TCAN"),
                                               .work_directory = install.dir.path()});
}

TEST(FileCallsTest, ARunAsksForNoUserOrGroupNamesAndTheCheckDoes) {
  if (!PathExists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  Installation install;
  FurnishBoard(install);
  // The name service's files, and the socket of its cache.
  const char* kNameService[] = {"/etc/passwd", "/etc/group", "/etc/nsswitch.conf", "nscd"};
  const std::string run = Traced(install, {"TROVEX.CFG"}, "openat,connect");
  ASSERT_NE(run.find("/TCAN"), std::string::npos) << run;
  for (const char* file : kNameService) EXPECT_EQ(run.find(file), std::string::npos) << run;
  EXPECT_EQ(install.RecordedNames(), (std::vector<std::string>{"EARLIER CALLER", "JOHN SMITH"}));

  // --check names the database's owner.
  HostRun checked = install.Run("3");
  checked.args = {"--check", "TROVEX.CFG"};
  struct stat st;
  ASSERT_EQ(stat(install.dir.File("QUILMA.DB").c_str(), &st), 0);
  const struct passwd* user = getpwuid(st.st_uid);
  const struct group* group = getgrgid(st.st_gid);
  ASSERT_TRUE(user != nullptr && group != nullptr);
  EXPECT_NE(RunPlain(checked).output.find(std::string("owned by ") + user->pw_name + ":" +
                                          group->gr_name),
            std::string::npos);
}

// The run holds the caller log open from the search to the end of the parse, and both read
// through that one open; the TCAN file is opened once too, without a look at it first.
TEST(FileCallsTest, TheCallerLogAndTheTcanFileAreOpenedOnce) {
  if (!PathExists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  Installation install;
  FurnishBoard(install);
  const std::string run = Traced(install, {"TROVEX.CFG"}, "openat,access");
  auto count = [&](const std::string& text) {
    int n = 0;
    for (size_t at = run.find(text); at != std::string::npos; at = run.find(text, at + 1)) ++n;
    return n;
  };
  auto opens = [&](const std::string& name) {
    return count(", \"" + install.dir.File(name) + "\", O_");
  };
  EXPECT_EQ(opens("CALLER"), 1) << run;
  EXPECT_EQ(opens("TCAN"), 1) << run;
  EXPECT_EQ(count("access(\"" + install.dir.File("TCAN")), 0) << run;
  EXPECT_EQ(install.RecordedNames(), (std::vector<std::string>{"EARLIER CALLER", "JOHN SMITH"}));
}

}  // namespace
}  // namespace trovex::testing

// What a run asks of the system besides its work, seen in the real binary's system calls: a
// node that calls the host's name service or opens a file twice waits for it on every call.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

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

// One system call of a trace: its name, the path it names (a look's or an open's), and the
// file of the descriptor it goes through (strace -y), each empty where it has none.
struct Call {
  std::string name, path, descriptor_of, line;
};
std::vector<Call> Calls(const std::string& trace) {
  std::vector<Call> calls;
  for (size_t begin = 0; begin < trace.size();) {
    size_t end = trace.find('\n', begin);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(begin, end - begin);
    begin = end + 1;
    Call call;
    call.line = line;
    const size_t name = line.find_first_not_of(' ', line.find(' '));
    const size_t paren = line.find('(', name);
    if (name == std::string::npos || paren == std::string::npos) continue;
    call.name = line.substr(name, paren - name);
    const size_t comma = line.find(',', paren);
    const std::string first =
        line.substr(paren + 1, comma == std::string::npos ? 0 : comma - paren - 1);
    if (const size_t lt = first.find('<'); lt != std::string::npos && first.back() == '>') {
      call.descriptor_of = first.substr(lt + 1, first.size() - lt - 2);
    }
    if (const size_t quote = line.find('"', paren); quote != std::string::npos) {
      call.path = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
      // A name relative to the working folder, which strace shows beside AT_FDCWD.
      if (!call.path.empty() && call.path[0] != '/' && first.starts_with("AT_FDCWD<")) {
        call.path = call.descriptor_of + "/" + call.path;
      }
    }
    calls.push_back(call);
  }
  return calls;
}

// A look by name: stat, lstat, access and their kin. A descriptor's own fstat belongs to its
// open.
bool IsLookByName(const Call& call) {
  static const std::string kLooks[] = {"stat",   "lstat",     "newfstatat", "fstatat64", "statx",
                                       "access", "faccessat", "faccessat2", "readlink"};
  return !call.path.empty() &&
         std::find(std::begin(kLooks), std::end(kLooks), call.name) != std::end(kLooks);
}

// No board file is looked at twice where one look serves: the bulletin once before its hold
// and each kept file compared with that look, the header once where the configuration names
// it and once more beside the held bulletin, the caller log read once for its search and its
// parse. On a network share each look is a round trip.
TEST(FileCallsTest, NoLookAtABoardFileRepeats) {
  if (!PathExists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  struct Case {
    std::string name;
    bool bulletin_there;
    // Looks by name the run may take at each file: why each is taken is said beside it.
    int config, caller_log, tcan, header, bulletin_before_its_hold;
  } cases[] = {
      // The configuration's search; the bulletin's comparison with each kept file; the
      // header's presence and, before it is opened, whether it is the bulletin; the bulletin's
      // one look before its hold, which those comparisons share.
      {"a bulletin from an earlier call", true, 2, 1, 1, 2, 1},
      // A bulletin that is not there is none of the kept files: nothing is compared.
      {"the board's first bulletin", false, 1, 0, 0, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation install;
    FurnishBoard(install);
    // The last call lies far from the log's start, as on a board that has run for years.
    std::string log = LogPreamble();
    for (int i = 0; i < 5000; ++i) log += EventLine("Page");
    install.Log(log + LoggedCall(kFixtureDay.short_date, "14:05", 3, "JOHN SMITH",
                                 {EventLine("Page"), EventLine("Minutes Used  12")}));
    if (c.bulletin_there) WriteFile(install.dir.File("BULLETIN"), "an earlier bulletin\r\n");
    const std::string trace = Traced(install, {"TROVEX.CFG"}, "%file,%desc");
    const std::vector<Call> calls = Calls(trace);
    // The bulletin's hold: its open for writing.
    const auto hold = std::find_if(calls.begin(), calls.end(), [&](const Call& call) {
      return call.name == "openat" && call.path == install.dir.File("BULLETIN") &&
             call.line.find("O_WRONLY") != std::string::npos;
    });
    ASSERT_NE(hold, calls.end()) << trace;
    auto looks_at = [&](const std::string& name, bool before_the_hold = false) {
      return std::count_if(calls.begin(), before_the_hold ? hold : calls.end(),
                           [&](const Call& call) {
                             return IsLookByName(call) && call.path == install.dir.File(name);
                           });
    };
    EXPECT_LE(looks_at("TROVEX.CFG"), c.config) << trace;
    EXPECT_LE(looks_at("CALLER"), c.caller_log) << trace;
    EXPECT_LE(looks_at("TCAN"), c.tcan) << trace;
    EXPECT_LE(looks_at("HEADER"), c.header) << trace;
    EXPECT_LE(looks_at("BULLETIN", true), c.bulletin_before_its_hold) << trace;
    // The search's block holds the call: the parse reads nothing more.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [&](const Call& call) {
                              return call.name == "pread64" &&
                                     call.descriptor_of == install.dir.File("CALLER");
                            }),
              1)
        << trace;
    EXPECT_EQ(install.RecordedNames(), (std::vector<std::string>{"EARLIER CALLER", "JOHN SMITH"}));
  }
}

// The call database is opened once for the whole run and read once: the day check, the
// caller's record and the totals, and the bulletin's rows all come from that one read, and the
// hold is let go before the bulletin is waited for.
TEST(FileCallsTest, TheDatabaseIsOpenedOnceAndReadOnceBeforeTheBulletinIsHeld) {
  if (!PathExists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  Installation install;
  FurnishBoard(install);
  const std::string run = Traced(install, {"TROVEX.CFG"}, "openat,pread64,close");
  const std::string db = install.dir.File("QUILMA.DB");
  auto count = [&](const std::string& text) {
    int n = 0;
    for (size_t at = run.find(text); at != std::string::npos; at = run.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(", \"" + db + "\", O_"), 1) << run;
  EXPECT_EQ(count("<" + db + ">, "), 1) << run;  // its reads
  // Its close comes before the bulletin's first open.
  const size_t closed = run.find("<" + db + ">) = 0");
  ASSERT_NE(closed, std::string::npos) << run;
  EXPECT_LT(closed, run.find(", \"" + install.dir.File("BULLETIN") + "\", O_")) << run;
  EXPECT_EQ(install.RecordedNames(), (std::vector<std::string>{"EARLIER CALLER", "JOHN SMITH"}));
}

}  // namespace
}  // namespace trovex::testing

// The suite's leftover check (tests/leftovers), run as the suite runs it, on a suite folder of
// its own: it must fail on a libfaketime pair of the suite's name left in /dev/shm, and on
// nothing of other programs, however many of their clocks ended there without cleaning up.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/fake_time_share.h"
#include "tests/fixtures.h"

namespace trovex::testing {
namespace {

struct Case {
  const char* name;
  bool own_pair;        // a pair of the suite's name is in /dev/shm
  bool before_start;    // made before the suite started: a run cut short left it
  bool others_files;    // libfaketime's files of other programs, of ended processes too
  bool file_in_folder;  // a test left a file in the suite's folder
  int exit_code;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"NothingLeft", false, false, false, false, 0},
    {"OwnPairLeft", true, false, false, false, 1},
    {"OwnPairOfARunCutShort", true, true, false, false, 0},
    {"OthersFilesAlone", false, false, true, false, 0},
    {"OwnPairAmongOthers", true, false, true, false, 1},
    {"FileInTheFolder", false, false, true, true, 1},
};

// A libfaketime clock of another program, killed: it leaves the pair it made for itself,
// named after its process id, as every killed one does. Removed with the object. Where a file
// of that name was already there (left by an earlier process of that id, perhaps of another
// user), libfaketime makes none, and another clock is tried.
class KilledClock {
 public:
  KilledClock() {
    for (int tries = 0; tries < 10 && !made_; ++tries) {
      Child clock({"/bin/sh", "-c", "echo $$ ${FAKETIME_SHARED:+made}; exec sleep 600"},
                  {"PATH=/usr/bin:/bin", "LD_PRELOAD=" + std::string(kLibFakeTime),
                   "FAKETIME=@2001-02-03 04:05:06"});
      // libfaketime makes the pair, and names it in the environment, before the shell starts.
      const std::string said = clock.ReadLine();
      pid_ = said.substr(0, said.find(' '));
      made_ = said.ends_with(" made");
    }  // killed here
  }
  ~KilledClock() {
    if (!made_) return;
    for (const std::string& file : Files()) std::remove(file.c_str());
  }
  std::vector<std::string> Files() const {
    return {"/dev/shm/faketime_shm_" + pid_, "/dev/shm/sem.faketime_sem_" + pid_};
  }

 private:
  std::string pid_;
  bool made_ = false;
};

std::string RandomHex() {
  std::random_device random;
  char hex[13];
  std::snprintf(hex, sizeof hex, "%06x%06x", random() & 0xffffff, random() & 0xffffff);
  return hex;
}

std::string RunScript(const std::vector<std::string>& argv, int* exit_code) {
  Child child(argv, {"PATH=/usr/bin:/bin"});
  std::string output = child.ReadAll();
  *exit_code = child.Wait();
  return output;
}

class LeftoversTest : public ::testing::TestWithParam<Case> {};

TEST_P(LeftoversTest, FailsOnTheSuitesOwnLeftoversAlone) {
  const Case& c = GetParam();
  TempDir dir;
  // A suite's name, as CMake gives one: its pairs are named after it.
  const std::string name = "trovex-suite-" + RandomHex();
  // No program of this build folder runs: it is never made.
  const std::string suite_tmp = dir.File(name), build_dir = dir.File("build");
  std::unique_ptr<FakeTimeShare> own, other_suite, longer_name;
  if (c.own_pair && c.before_start) own = std::make_unique<FakeTimeShare>(name);
  int code = -1;
  RunScript({LEFTOVERS_SCRIPT, "start", suite_tmp}, &code);
  ASSERT_EQ(code, 0);

  std::unique_ptr<KilledClock> killed;
  if (c.own_pair && !c.before_start) own = std::make_unique<FakeTimeShare>(name);
  if (c.others_files) {
    other_suite = std::make_unique<FakeTimeShare>("trovex-suite-" + RandomHex());
    longer_name = std::make_unique<FakeTimeShare>(name + "0");
    killed = std::make_unique<KilledClock>();
  }
  if (c.file_in_folder) WriteFile(suite_tmp + "/.tmux-0", "");

  const std::string said = RunScript({LEFTOVERS_SCRIPT, "check", suite_tmp, build_dir}, &code);
  EXPECT_EQ(code, c.exit_code) << said;
  EXPECT_EQ(PathExists(suite_tmp), c.exit_code != 0) << said;
  if (own && !c.before_start) {
    EXPECT_NE(said.find("/dev/shm/" + own->Name() + "\n"), std::string::npos) << said;
    EXPECT_NE(said.find("/dev/shm/sem." + own->Name() + "\n"), std::string::npos) << said;
  }
  if (killed) {
    for (const std::string& file : killed->Files()) EXPECT_EQ(said.find(file), std::string::npos);
    EXPECT_EQ(said.find(other_suite->Name()), std::string::npos) << said;
    EXPECT_EQ(said.find(longer_name->Name()), std::string::npos) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LeftoversTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trovex::testing

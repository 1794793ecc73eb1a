// trovex --check, --help and --version through the real binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex::testing {
namespace {

std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename()] = ReadFile(entry.path());
  }
  return files;
}

PlainRun Check(const Installation& install, const std::string& config) {
  HostRun run = install.Run("3");
  run.args = {"--check", config};
  return RunPlain(run);
}

bool Says(const PlainRun& run, const std::string& text) {
  return run.output.find(text) != std::string::npos;
}

TEST(CheckTest, AWorkingBoardWouldRecordTheCallAndNothingIsChanged) {
  Installation install;
  WriteFile(install.dir.File("QUILMA.DB"),
            RecordsFile({MakeRecord("JOHN SMITH", 36000, 1, -19367)}));
  const auto before = Contents(install.dir.path());
  PlainRun run = Check(install, "TROVEX.CFG");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Says(run, "JOHN SMITH")) << run.output;
  EXPECT_TRUE(Says(run, "3, from PCBNODE in the parent's environment")) << run.output;
  EXPECT_TRUE(Says(run, "would be merged into the caller's record")) << run.output;
  EXPECT_EQ(Contents(install.dir.path()), before);
}

// The traps of a first board set up by hand, each named in the check's output.
TEST(CheckTest, ABrokenBoardIsToldWhatIsWrong) {
  struct Case {
    std::string name;
    std::string config;  // the file's bytes
    std::vector<std::string> said;
    int exit_code = 1;  // 0: a run would still record the call
  } cases[] = {
      {"a missing caller log",
       "1\r\n2\r\nNO-SUCH-LOG\r\nBULLETIN\r\n\r\n\r\n.\r\n8\r\n10\r\n",
       {"NO-SUCH-LOG: missing", "none: the caller log does not exist"}},
      {"an LF-only configuration",
       "1\n2\nCALLER\nBULLETIN\n\n\n.\n8\n10\n",
       {"the lines end in LF alone", "line 3 (caller log)       (missing: reads as empty)"}},
      {"an empty line 7",
       "1\r\n2\r\nCALLER\r\nBULLETIN\r\n\r\n\r\n\r\n8\r\n10\r\n",
       {"line 7 is empty: the work directory is the file system's root, /QUILMA.DB"},
       0},
      {"a separator on line 1 only",
       "1\r\n2\r\nLINE1LOG\r\nBULLETIN\r\n\r\n\r\n.\r\n8\r\n10\r\n",
       {"no separator line"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation install;
    WriteFile(install.dir.File("LINE1LOG"),
              SeparatorLine() + FirstLine("12-22-26", "14:05", 3, "JOHN SMITH", "14400") +
                  LogLine("14:30 Off Normally"));
    WriteFile(install.dir.File("BROKEN.CFG"), c.config);
    const auto before = Contents(install.dir.path());
    PlainRun run = Check(install, "BROKEN.CFG");
    EXPECT_EQ(run.exit_code, c.exit_code);
    for (const std::string& text : c.said) EXPECT_TRUE(Says(run, text)) << run.output;
    EXPECT_EQ(Contents(install.dir.path()), before);
  }
  Installation install;
  PlainRun missing = Check(install, "TROVEX");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_TRUE(Says(missing, "not found; tried, in order:")) << missing.output;
  EXPECT_TRUE(Says(missing, "TROVEX.BAT")) << missing.output;
}

TEST(CheckTest, HelpVersionAndAWrongCommandLine) {
  Installation install;
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string said;
  } cases[] = {
      {{"--help"}, 0, "usage: trovex CONFIG"},
      {{"--version"}, 0, "TROVEX v 1.04\n"},
      {{"--check"}, 2, ""},
      {{"--check", "A", "B"}, 2, ""},
  };
  for (const Case& c : cases) {
    HostRun run = install.Run("3");
    run.args = c.args;
    PlainRun result = RunPlain(run);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.args[0];
    EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
  }
  EXPECT_FALSE(PathExists(install.dir.File("QUILMA.DB")));
}

}  // namespace
}  // namespace trovex::testing

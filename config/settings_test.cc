#include "config/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Runs the search from inside `cwd` with the program's PATH set to `path` (none when null).
class SearchTest : public ::testing::Test {
 protected:
  SearchTest() : old_cwd_(std::filesystem::current_path()) {
    std::filesystem::current_path(cwd_.path());
  }
  ~SearchTest() override { std::filesystem::current_path(old_cwd_); }
  std::string Find(const std::string& name, const char* path) {
    testing::TestEnv t;
    t.environment.own = {"PATHEXT=.X", "MYPATH=/nowhere"};
    if (path != nullptr) t.environment.own.push_back(std::string("PATH=") + path);
    return FindConfigFile(t.env, name);
  }

  TempDir cwd_, first_, second_;

 private:
  std::filesystem::path old_cwd_;
};

// The system's list separator: ':' on Linux, ';' on Windows.
const std::string kSep(1, PathListSeparator());

TEST_F(SearchTest, CurrentDirectoryFirstThenPathInOrder) {
  const std::string path = first_.path() + kSep + second_.path();
  EXPECT_EQ(Find("TROVEX.CFG", path.c_str()), "");
  WriteFile(second_.File("TROVEX.CFG"), "");
  EXPECT_EQ(Find("TROVEX.CFG", path.c_str()), second_.path() + "\\TROVEX.CFG");
  WriteFile(first_.File("TROVEX.CFG"), "");
  EXPECT_EQ(Find("TROVEX.CFG", path.c_str()), first_.path() + "\\TROVEX.CFG");
  WriteFile(cwd_.File("TROVEX.CFG"), "");
  EXPECT_EQ(Find("TROVEX.CFG", path.c_str()), "TROVEX.CFG");
}

// A real Windows environment holds "Path": the search must find it there, and only there.
TEST_F(SearchTest, ThePathEntrysNameIsMatchedAsTheSystemDoes) {
  WriteFile(first_.File("TROVEX.CFG"), "");
  testing::TestEnv t;
  t.environment.own = {"Path=" + first_.path()};
#ifdef _WIN32
  EXPECT_EQ(FindConfigFile(t.env, "TROVEX.CFG"), first_.path() + "\\TROVEX.CFG");
#else
  EXPECT_EQ(FindConfigFile(t.env, "TROVEX.CFG"), "");
#endif
}

TEST_F(SearchTest, ANameWithoutADotIsTriedWithComExeAndBat) {
  const std::string path = first_.path();
  WriteFile(cwd_.File("TROVEX"), "");  // never found without an extension
  EXPECT_EQ(Find("TROVEX", path.c_str()), "");
  WriteFile(first_.File("TROVEX.BAT"), "");
  EXPECT_EQ(Find("TROVEX", path.c_str()), first_.path() + "\\TROVEX.BAT");
  WriteFile(first_.File("TROVEX.EXE"), "");
  EXPECT_EQ(Find("TROVEX", path.c_str()), first_.path() + "\\TROVEX.EXE");
  WriteFile(first_.File("TROVEX.COM"), "");
  EXPECT_EQ(Find("TROVEX", path.c_str()), first_.path() + "\\TROVEX.COM");
  WriteFile(cwd_.File("TROVEX.BAT"), "");  // the current directory still comes first
  EXPECT_EQ(Find("TROVEX", path.c_str()), "TROVEX.BAT");
}

TEST_F(SearchTest, EdgesOfTheSearch) {
  std::filesystem::create_directory(first_.File("TROVEX.CFG"));  // a directory does not count
  WriteFile(second_.File("TROVEX.CFG"), "");
  const std::string path = first_.path() + kSep + second_.path() + kSep;
  EXPECT_EQ(Find("TROVEX.CFG", path.c_str()), second_.path() + "\\TROVEX.CFG");
  EXPECT_EQ(Find("TROVEX.CFG", nullptr), "");  // no PATH: the current directory only
  // A relative name with a directory part is looked up under the PATH directories too.
  std::filesystem::create_directory(second_.File("node1"));
  WriteFile(second_.File("node1/TROVEX.CFG"), "");
  EXPECT_EQ(Find("node1/TROVEX.CFG", second_.path().c_str()),
            second_.path() + "\\node1/TROVEX.CFG");
  // A directory field that already ends in a separator gets none appended.
  EXPECT_EQ(Find("TROVEX.CFG", (second_.path() + "\\").c_str()), second_.path() + "\\TROVEX.CFG");
}

TEST_F(SearchTest, CandidatesLongerThan78CharactersCountAsMissing) {
  std::string deep = first_.path();
  while (deep.size() < 60) deep += "/sub";
  std::filesystem::create_directories(deep);
  // A name that makes the candidate exactly 78 characters long, and one that makes it 79.
  const std::string fits = std::string(78 - deep.size() - 1 - 4, 'F') + ".CFG";
  const std::string too_long = "L" + fits;
  WriteFile(deep + "/" + fits, "");
  WriteFile(deep + "/" + too_long, "");
  EXPECT_EQ(Find(fits, deep.c_str()), deep + "\\" + fits);
  EXPECT_EQ(Find(too_long, deep.c_str()), "");
}

TEST(ReadSettingsTest, TheNineLines) {
  TempDir dir;
  WriteFile(dir.File("HEADER"), "");
  WriteFile(dir.File("TCAN"), "BAD GUY\r\n");
  WriteFile(dir.File("TROVEX.CFG"), "first\r\nsecond\r\n  " + dir.File("CALLER") + "  \r\n" +
                                        dir.File("BULLETIN") + "\t\r\n" + dir.File("HEADER") +
                                        "\r\n" + dir.File("TCAN") + "\r\n  /bbs/work  \r\n" +
                                        "eighth\r\n  12 callers\r\ntenth\r\n");
  Settings s = ReadSettings(testing::TestEnv().env, dir.File("TROVEX.CFG"));
  EXPECT_EQ(s.CallerLogPath, dir.File("CALLER"));
  EXPECT_EQ(s.BulletinPath, dir.File("BULLETIN") + "\t");  // a tab stays
  EXPECT_EQ(s.HeaderPath, dir.File("HEADER"));
  EXPECT_TRUE(s.HeaderPresent);
  EXPECT_EQ(s.ExclusionListPath, dir.File("TCAN"));
  EXPECT_EQ(s.WorkDirectory, "/bbs/work\\");
  EXPECT_EQ(s.DatabasePath, "/bbs/work\\QUILMA.DB");
  EXPECT_EQ(s.CallersToList, 12);
  EXPECT_FALSE(s.ListAll);
}

TEST(ReadSettingsTest, WorkDirectoryAndCallersToList) {
  struct Case {
    std::string line7, line9;
    std::string database;
    int16_t callers;
  } cases[] = {
      {"/bbs", "10", "/bbs\\QUILMA.DB", 10}, {"/bbs\\", "10", "/bbs\\QUILMA.DB", 10},
      {"", "0", "\\QUILMA.DB", 0},           {"/bbs", "\t12", "/bbs\\QUILMA.DB", 0},
      {"/bbs", "-3", "/bbs\\QUILMA.DB", -3}, {"/bbs", "none", "/bbs\\QUILMA.DB", 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir.File("TROVEX.CFG"),
              "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n" + c.line7 + "\r\n8\r\n" + c.line9 + "\r\n");
    Settings s = ReadSettings(testing::TestEnv().env, dir.File("TROVEX.CFG"));
    EXPECT_EQ(s.DatabasePath, c.database) << c.line7;
    EXPECT_EQ(s.CallersToList, c.callers) << c.line9;
    EXPECT_EQ(s.ListAll, c.callers == 0);
    EXPECT_FALSE(s.HeaderPresent);
  }
}

TEST(ReadSettingsTest, AMissingOrShortFileReadsAsEmptyLines) {
  TempDir dir;
  WriteFile(dir.File("SHORT.CFG"), "1\r\n2\r\n" + dir.File("CALLER") + "\r\n");
  for (const std::string& path : {dir.File("NONE.CFG"), std::string(), dir.File("SHORT.CFG")}) {
    Settings s = ReadSettings(testing::TestEnv().env, path);
    EXPECT_EQ(s.BulletinPath, "");
    EXPECT_EQ(s.ExclusionListPath, "");
    EXPECT_EQ(s.DatabasePath, "\\QUILMA.DB");
    EXPECT_TRUE(s.ListAll);
  }
}

// A file that ends before its work directory line (line 7) is no configuration: an editor
// rewriting it as the node reads it leaves it so, and its last line may be a path cut
// anywhere. A line 7 without its line end is whole.
TEST(ReadSettingsTest, AFileThatEndsBeforeItsWorkDirectoryLineIsNone) {
  TempDir dir;
  const std::string config = "1\r\n2\r\n" + dir.File("CALLER") + "\r\n4\r\n5\r\n" +
                             dir.File("TCAN") + "\r\n" + dir.path() + "\r\n8\r\n9\r\n";
  const size_t line7 = config.find(dir.path() + "\r\n8");
  for (size_t length = 0; length <= config.size(); ++length) {
    WriteFile(dir.File("TROVEX.CFG"), config.substr(0, length));
    bool unreadable = false;
    std::string reason;
    const Settings s =
        ReadSettings(testing::TestEnv().env, dir.File("TROVEX.CFG"), &unreadable, &reason);
    EXPECT_EQ(unreadable, length <= line7) << length;
    EXPECT_EQ(reason, length <= line7 ? "it ends before its work directory line" : "") << length;
    if (unreadable) {
      EXPECT_EQ(s.CallerLogPath, "") << length;
      EXPECT_EQ(s.ExclusionListPath, "") << length;
    } else if (length >= line7 + dir.path().size()) {
      EXPECT_EQ(s.DatabasePath, dir.path() + "\\QUILMA.DB") << length;
    }
  }
}

// A read that fails halfway is no shorter file: the first lines would name a bulletin, a log
// and no TCAN file. The whole file counts as missing.
TEST(ReadSettingsTest, AFileThatCannotBeReadWholeReadsAsAMissingOne) {
  TempDir dir;
  WriteFile(dir.File("NODE.CFG"), "1\r\n2\r\n" + dir.File("CALLER") + "\r\n" +
                                      dir.File("BULLETIN") + "\r\n\r\n" + std::string(5000, ' ') +
                                      dir.File("TCAN") + "\r\n" + dir.path() + "\r\n\r\n5\r\n");
  ASSERT_EQ(ReadSettings(testing::TestEnv().env, dir.File("NODE.CFG")).CallersToList, 5);
  testing::FaultyFileSystem files;
  files.fail_reads_of = "NODE.CFG";
  files.fail_reads_from = 4096;
  Settings s = ReadSettings(testing::TestEnv(files).env, dir.File("NODE.CFG"));
  EXPECT_EQ(s.CallerLogPath, "");
  EXPECT_EQ(s.BulletinPath, "");
  EXPECT_EQ(s.DatabasePath, "\\QUILMA.DB");
}

// Whether the header is there is the one look at it: a file, or where a link leads; a look
// that fails counts as a header, whose read then fails, rather than a bulletin without the
// sysop's header.
TEST(ReadSettingsTest, TheHeaderIsThereWhenItsNameIsAFile) {
  TempDir dir;
  WriteFile(dir.File("HEADER"), "Welcome\r\n");
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("FOLDER")));
  struct Case {
    std::string header;
    bool present;
  };
  std::vector<Case> cases = {
      {dir.File("HEADER"), true},
      {dir.File("MISSING"), false},
      {dir.File("FOLDER"), false},
      {"", false},
  };
#ifndef _WIN32
  std::filesystem::create_symlink("HEADER", dir.File("LINK"));
  std::filesystem::create_symlink("NOWHERE", dir.File("DANGLING"));
  cases.insert(cases.end(), {
                                {dir.File("LINK"), true},
                                {dir.File("DANGLING"), false},
                                {dir.File("HEADER/X"), false},
                                {dir.File(std::string(300, 'H')), true},  // cannot be looked up
                            });
#endif
  for (const Case& c : cases) {
    WriteFile(dir.File("TROVEX.CFG"),
              "1\r\n2\r\n3\r\n4\r\n" + c.header + "\r\n6\r\n7\r\n8\r\n9\r\n");
    EXPECT_EQ(ReadSettings(testing::TestEnv().env, dir.File("TROVEX.CFG")).HeaderPresent, c.present)
        << c.header;
  }
}

}  // namespace
}  // namespace trovex

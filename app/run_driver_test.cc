#include "app/run_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <map>
#include <string>
#include <vector>

#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using Installation = testing::InstallationFiles;
using testing::ReadFile;
using testing::RecordsFile;
using testing::TestEnv;
using testing::WriteFile;

// Windows compares environment names without regard to case; Linux exactly.
#ifdef _WIN32
constexpr int16_t kLowerCaseEntry = 7;
#else
constexpr int16_t kLowerCaseEntry = 0;
#endif

TEST(ReadNodeNumberTest, TheValueOfTheFirstEntryNamedPcbnode) {
  struct Case {
    std::vector<std::string> parent;
    int16_t node;
    std::vector<std::string> own = {};
  } cases[] = {
      {{}, 0},
      {{}, 4, {"PCBNODE=4"}},  // the parent's cannot be read, or lacks it
      {{"PATH=/bin"}, 4, {"PCBNODE=4"}},
      {{"PCBNODE=2"}, 4, {"PCBNODE=4"}},    // the program's own wins
      {{"PCBNODE=3"}, 0, {"PCBNODE=ABC"}},  // and counts even when it reads as 0
      {{"PATH=/bin", "PCBNODE=9"}, 9},
      {{"PCBNODE=10"}, 10},
      {{"PCBNODE= 3"}, 3},
      {{"PCBNODE=3X"}, 3},
      {{"PCBNODE=ABC"}, 0},
      {{"PCBNODE="}, 0},
      {{"PCBNODE=-2"}, -2},
      {{"PCBNODE =3"}, 3},
      {{"  PCBNODE=4  "}, 4},
      {{"PCBNODE"}, 0},
      {{"PATH=/bbs/PCBNODE/bin", "PCBNODE=5"}, 5},
      {{"XPCBNODE=6"}, 0},
      {{"PCBNODE=7", "PCBNODE=8"}, 7},
      {{"pcbnode=7"}, kLowerCaseEntry},
  };
  for (const Case& c : cases) {
    testing::FakeEnvironment environment;
    environment.parent = c.parent;
    environment.own = c.own;
    EXPECT_EQ(ReadNodeNumber(environment), c.node) << ::testing::PrintToString(c.parent);
  }
}

// A parent's environment that is there but cannot be read (sudo's, of another user) is no
// environment without an entry: the node is 0 all the same, so a single-node board run
// through sudo keeps working, but the source says why, with the system's words.
TEST(ReadNodeNumberTest, AParentThatCannotBeReadIsToldApart) {
  struct Case {
    std::string unreadable;
    std::vector<std::string> own;
    int16_t node;
    NodeSource source;
  } cases[] = {
      {"Permission denied", {}, 0, NodeSource::kParentUnreadable},
      {"Permission denied", {"PCBNODE=4"}, 4, NodeSource::kOwn},
      {"", {}, 0, NodeSource::kNone},
  };
  for (const Case& c : cases) {
    testing::FakeEnvironment environment;
    environment.parent_unreadable = c.unreadable;
    environment.own = c.own;
    NodeSource source;
    std::string reason;
    EXPECT_EQ(ReadNodeNumber(environment, &source, &reason), c.node);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(reason, c.source == NodeSource::kParentUnreadable ? c.unreadable : "");
  }
}

// The whole run in-process, on an installation in a temporary directory: every ending with
// what the status screen shows for it.
class RunTrovexTest : public ::testing::Test {
 protected:
  RunTrovexTest() { t_.environment.parent = {"PCBNODE=3"}; }
  RunEnding Run(const std::string& argument = "") {
    return RunTrovex(t_.env, argument.empty() ? install_.dir.File("TROVEX.CFG") : argument);
  }
  // Another node holding a file, in this process: open file description locks exclude each
  // other within one process too.
  OpenResult Hold(const std::string& name) {
    return SystemFileSystem().Open(install_.dir.File(name), Access::kReadWrite,
                                   Share::kCompatibility);
  }
  void ExpectCursor(int row, int column) {
    EXPECT_EQ(t_.console.cursor_row, row);
    EXPECT_EQ(t_.console.cursor_column, column);
  }

  Installation install_;
  TestEnv t_;
};

TEST_F(RunTrovexTest, ARecordedCallEndsWithTheBulletinWritten) {
  RunEnding ending = Run();
  EXPECT_EQ(ending.ending, Ending::kCompleted);
  EXPECT_EQ(ending.exit_code, 0);
  const testing::RecordingConsole& screen = t_.console;
  EXPECT_TRUE(screen.cleared);
  EXPECT_EQ(screen.Rows(), (std::vector<int>{1, 2, 4, 5, 6, 7}));
  EXPECT_EQ(screen.Row(1), "TROVEX v 1.04");
  EXPECT_EQ(screen.Row(2), std::string(13, '\xC4'));
  EXPECT_EQ(screen.Row(4), "Searching CALLER Log ......");
  EXPECT_EQ(screen.Row(5), "Checking  TCAN exclusions .");
  EXPECT_EQ(screen.Row(6), "Checking  CALL Date .......");
  EXPECT_EQ(screen.Row(7), "Writing   BULLETIN ........");
  std::vector<int> attributes;
  for (const testing::Shown& s : screen.shown) {
    EXPECT_EQ(s.column, 1) << s.text;
    attributes.push_back(s.attribute);
  }
  EXPECT_EQ(attributes, (std::vector<int>{14, 15, 10, 10, 10, 10, 10}));
  // "Writing   CALL Data ......." came first on row 7.
  EXPECT_EQ(screen.shown[5].text, "Writing   CALL Data .......");
  ExpectCursor(7, 1);
  EXPECT_EQ(install_.RecordedName(), "JOHN SMITH");
  EXPECT_NE(ReadFile(install_.dir.File("BULLETIN")).find("JOHN SMITH"), std::string::npos)
      << ReadFile(install_.dir.File("BULLETIN"));
  EXPECT_TRUE(t_.clock.pauses.empty());
}

TEST_F(RunTrovexTest, FatalErrorsClearTheScreenAndWriteTheirMessage) {
  struct Case {
    std::string name;
    std::string node;
    std::string argument;  // "-": none
    bool missing_work_directory;
    FatalError fatal;
    std::string message;
  } cases[] = {
      {"no argument", "3", "-", false, FatalError::kNoCommandLine,
       "Error : No command line parms."},
      {"node above 9", "10", "", false, FatalError::kTooManyNodes,
       "Error : This version for 9 Nodes only."},
      {"no work directory", "3", "", true, FatalError::kNoDatabase,
       "Error : Cannot find TROVEX Database."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation install;
    if (c.missing_work_directory) {
      testing::WriteConfig(
          install.dir.File("TROVEX.CFG"),
          {.caller_log = install.dir.File("CALLER"), .work_directory = install.dir.File("gone")});
    }
    TestEnv t;
    t.environment.parent = {"PCBNODE=" + c.node};
    RunEnding ending = RunTrovex(t.env, c.argument == "-" ? "" : install.dir.File("TROVEX.CFG"));
    EXPECT_EQ(ending.ending, Ending::kFatalError);
    EXPECT_EQ(ending.fatal, c.fatal);
    EXPECT_EQ(ending.exit_code, 0);
    EXPECT_TRUE(t.console.cleared);
    EXPECT_EQ(t.console.lines, (std::vector<std::string>{"TROVEX v 1.04", "", c.message}));
    EXPECT_TRUE(t.console.cursor_shown);
    EXPECT_FALSE(testing::PathExists(install.dir.File("QUILMA.DB")));
  }
}

TEST_F(RunTrovexTest, NoCallInTheLogTouchesNothing) {
  install_.Log(testing::LogPreamble() + testing::SeparatorLine());
  EXPECT_EQ(Run().ending, Ending::kNoCall);
  EXPECT_EQ(t_.console.Rows(), (std::vector<int>{1, 2, 4}));
  ExpectCursor(7, 1);
  EXPECT_FALSE(testing::PathExists(install_.dir.File("QUILMA.DB")));
  EXPECT_FALSE(testing::PathExists(install_.dir.File("BULLETIN")));
}

TEST_F(RunTrovexTest, AnExcludedCallerEndsWithTheCursorWhereTheClearLeftIt) {
  WriteFile(install_.dir.File("TCAN"), "SOMEONE\r\n  JOHN SMITH  \r\n");
  EXPECT_EQ(Run().ending, Ending::kExcluded);
  EXPECT_EQ(t_.console.Rows(), (std::vector<int>{1, 2, 4, 5, 6}));
  EXPECT_EQ(t_.console.Row(6), "CALLER JOHN SMITH excluded ....");
  EXPECT_EQ(t_.console.shown.back().attribute, 10);
  ExpectCursor(1, 1);
  EXPECT_FALSE(testing::PathExists(install_.dir.File("QUILMA.DB")));
  EXPECT_FALSE(testing::PathExists(install_.dir.File("BULLETIN")));
}

// The list guards callers' privacy: one that is there but cannot be read might name this
// caller, so nothing is recorded or shown, and the screen says why.
TEST_F(RunTrovexTest, AnExclusionListThatCannotBeReadRecordsAndShowsNobody) {
  struct Case {
    std::string name;
    void (*fault)(testing::FaultyFileSystem&);
  } cases[] = {
      {"its first read fails",
       [](testing::FaultyFileSystem& f) {
         f.fail_reads_of = "TCAN";
         f.fail_reads_from = 0;
       }},
      {"its second block's read fails",
       [](testing::FaultyFileSystem& f) {
         f.fail_reads_of = "TCAN";
         f.fail_reads_from = 66000;
       }},
      {"its open fails", [](testing::FaultyFileSystem& f) { f.fail_opens_of = "TCAN"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation install;
    WriteFile(install.dir.File("TCAN"), std::string(70000, ' ') + "\r\nJOHN SMITH\r\n");
    WriteFile(install.dir.File("BULLETIN"), "kept\r\n");
    testing::FaultyFileSystem files;
    c.fault(files);
    TestEnv t(files);
    t.environment.parent = {"PCBNODE=3"};
    EXPECT_EQ(RunTrovex(t.env, install.dir.File("TROVEX.CFG")).ending, Ending::kExclusionListError);
    EXPECT_EQ(t.console.Rows(), (std::vector<int>{1, 2, 4, 5, 8}));
    EXPECT_EQ(t.console.Row(8), "ERROR 3: Error Reading TCAN File .....");
    EXPECT_EQ(t.console.shown.back().attribute, 12);
    EXPECT_EQ(t.console.cursor_row, 7);
    EXPECT_FALSE(testing::PathExists(install.dir.File("QUILMA.DB")));
    EXPECT_EQ(ReadFile(install.dir.File("BULLETIN")), "kept\r\n");
  }
}

// A bulletin line that names a file the run reads or keeps would have it written over: the
// caller log of every later call, the day's database, an export. However it is spelled: by
// another path to it, through a link to it, or through a link to its folder.
TEST_F(RunTrovexTest, ABulletinThatIsAKeptFileIsError2AndTheFileStays) {
  const std::string names[] = {"CALLER",       "TROVEX.CFG", "TCAN",    "QUILMA.DB",
                               "12-21-26.CDF", "QUILMA.JNL", "./CALLER"};
#ifdef _WIN32
  const std::string spellings[] = {"", "./"};  // Wine makes no links
#else
  const std::string spellings[] = {"", "./", "HERE/", "LINK"};  // LINK: a link to the file
#endif
  for (const std::string& name : names) {
    for (const std::string& spelling : spellings) {
      SCOPED_TRACE(spelling + " " + name);
      Installation install;
      WriteFile(install.dir.File("TCAN"), "SOMEONE\r\n");
      if (name.ends_with(".CDF")) WriteFile(install.dir.File(name), "kept\r\n");
      if (spelling == "HERE/")
        std::filesystem::create_directory_symlink(".", install.dir.File("HERE"));
      if (spelling == "LINK") std::filesystem::create_symlink(name, install.dir.File("LINK"));
      const std::string bulletin =
          install.dir.path() + "/" + (spelling == "LINK" ? spelling : spelling + name);
      testing::WriteConfig(install.dir.File("TROVEX.CFG"),
                           {.caller_log = install.dir.File("CALLER"),
                            .bulletin = bulletin,
                            .exclusions = install.dir.File("TCAN"),
                            .work_directory = install.dir.path()});
      std::map<std::string, std::string> before;
      for (const std::string& other : names) {
        if (testing::PathExists(install.dir.File(other)))
          before[other] = ReadFile(install.dir.File(other));
      }
      TestEnv t;
      t.environment.parent = {"PCBNODE=3"};
      EXPECT_EQ(RunTrovex(t.env, install.dir.File("TROVEX.CFG")).ending, Ending::kBulletinError);
      EXPECT_EQ(t.console.Row(8), "ERROR 2: Error Opening BULLETIN .....");
      EXPECT_EQ(install.RecordedName(), "JOHN SMITH");
      for (const auto& [other, bytes] : before) {
        if (other != "QUILMA.DB") {
          EXPECT_EQ(ReadFile(install.dir.File(other)), bytes) << other;
        }
      }
      EXPECT_EQ(ReadFile(install.dir.File("QUILMA.DB")).size(), 55u);
      EXPECT_FALSE(testing::PathExists(install.dir.File("QUILMA.JNL")));
    }
  }
}

// A caller log another process holds is waited for like the database, and when it stays
// held the screen says so: its call is never taken for no call.
TEST_F(RunTrovexTest, AHeldCallerLogIsWaitedForOrReportedAsError4) {
  OpenResult other = Hold("CALLER");
  ASSERT_NE(other.file, nullptr);
  t_.clock.on_pause = [&] { other.file.reset(); };
  EXPECT_EQ(Run().ending, Ending::kCompleted);
  EXPECT_EQ(t_.clock.pauses, std::vector<int>{18});
  EXPECT_EQ(install_.RecordedName(), "JOHN SMITH");

  Installation held;
  TestEnv t;
  t.environment.parent = {"PCBNODE=3"};
  OpenResult throughout =
      SystemFileSystem().Open(held.dir.File("CALLER"), Access::kReadWrite, Share::kCompatibility);
  ASSERT_NE(throughout.file, nullptr);
  EXPECT_EQ(RunTrovex(t.env, held.dir.File("TROVEX.CFG")).ending, Ending::kCallerLogHeld);
  EXPECT_EQ(t.console.Rows(), (std::vector<int>{1, 2, 4, 8}));
  EXPECT_EQ(t.console.Row(8), "ERROR 4: Error Opening CALLER Log .....");
  EXPECT_EQ(t.console.shown.back().attribute, 12);
  EXPECT_EQ(t.console.cursor_row, 7);
  EXPECT_EQ(t.clock.pauses, (std::vector<int>{18, 18}));
  throughout.file.reset();
  EXPECT_FALSE(testing::PathExists(held.dir.File("QUILMA.DB")));
  EXPECT_FALSE(testing::PathExists(held.dir.File("BULLETIN")));
}

// A caller log that is there but cannot be opened, measured or read loses its call with a
// word on the screen, never as a log without a call; no log at all, or a folder in its place,
// is a board without a call.
TEST_F(RunTrovexTest, ACallerLogThatCannotBeReadIsError5) {
  struct Case {
    std::string name;
    void (*fault)(testing::FaultyFileSystem&, const Installation&);
    Ending ending;
  } cases[] = {
      {"its open fails",
       [](testing::FaultyFileSystem& f, const Installation&) { f.fail_opens_of = "CALLER"; },
       Ending::kCallerLogError},
      {"its length cannot be taken",
       [](testing::FaultyFileSystem& f, const Installation&) {
         f.fail_reads_of = "CALLER";
         f.fail_reads_from = 1 << 30;
         f.fail_length = true;
       },
       Ending::kCallerLogError},
      // The run's hold of the log is its only open: the search and the parse read through it.
      {"the search's read fails",
       [](testing::FaultyFileSystem& f, const Installation&) {
         f.fail_reads_of = "CALLER";
         f.fail_reads_on_open = 1;
       },
       Ending::kCallerLogError},
      // The parse takes a call's lines from the search's blocks and reads only past them:
      // here a call of more lines than a block holds.
      {"the parser's read fails",
       [](testing::FaultyFileSystem& f, const Installation& i) {
         i.Log(testing::LogPreamble() +
               testing::LoggedCall(testing::kFixtureDay.short_date, "14:05", 3, "JOHN SMITH",
                                   std::vector<std::string>(1500, testing::EventLine("Page"))));
         f.fail_reads_of = "CALLER";
         f.fail_reads_on_open = 1;
         f.reads_before_failing = 2;  // the search's two blocks, the end and the call's start
       },
       Ending::kCallerLogError},
      {"no log", [](testing::FaultyFileSystem&, const Installation& i) {
         std::remove(i.dir.File("CALLER").c_str());
       },
       Ending::kNoCall},
      {"a folder in its place",
       [](testing::FaultyFileSystem&, const Installation& i) {
         std::remove(i.dir.File("CALLER").c_str());
         ASSERT_TRUE(std::filesystem::create_directory(i.dir.File("CALLER")));
       },
       Ending::kNoCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation install;
    testing::FaultyFileSystem files;
    c.fault(files, install);
    TestEnv t(files);
    t.environment.parent = {"PCBNODE=3"};
    EXPECT_EQ(RunTrovex(t.env, install.dir.File("TROVEX.CFG")).ending, c.ending);
    if (c.ending == Ending::kCallerLogError) {
      EXPECT_EQ(t.console.Rows(), (std::vector<int>{1, 2, 4, 8}));
      EXPECT_EQ(t.console.Row(8), "ERROR 5: Error Reading CALLER Log .....");
      EXPECT_EQ(t.console.shown.back().attribute, 12);
    } else {
      EXPECT_EQ(t.console.Rows(), (std::vector<int>{1, 2, 4}));
    }
    EXPECT_EQ(t.console.cursor_row, 7);
    EXPECT_TRUE(t.clock.pauses.empty());
    EXPECT_FALSE(testing::PathExists(install.dir.File("QUILMA.DB")));
    EXPECT_FALSE(testing::PathExists(install.dir.File("BULLETIN")));
  }
}

TEST_F(RunTrovexTest, ACallRecordedBeforeIsADuplicate) {
  ASSERT_EQ(Run().ending, Ending::kCompleted);
  const std::string records = ReadFile(install_.dir.File("QUILMA.DB"));
  WriteFile(install_.dir.File("BULLETIN"), "kept\r\n");
  EXPECT_EQ(Run().ending, Ending::kDuplicate);
  EXPECT_EQ(t_.console.Row(7), "Writing   CALL Data .......");
  EXPECT_EQ(t_.console.Row(8), "DUPLICATE record found - exiting.");
  EXPECT_EQ(t_.console.shown.back().attribute, 10);
  ExpectCursor(7, 1);
  EXPECT_EQ(ReadFile(install_.dir.File("QUILMA.DB")), records);
  EXPECT_EQ(ReadFile(install_.dir.File("BULLETIN")), "kept\r\n");
}

TEST_F(RunTrovexTest, ADatabaseHeldThroughoutIsError1AfterThreeAttempts) {
  WriteFile(install_.dir.File("QUILMA.DB"), "");
  WriteFile(install_.dir.File("BULLETIN"), "kept\r\n");
  OpenResult other = Hold("QUILMA.DB");
  ASSERT_NE(other.file, nullptr);
  EXPECT_EQ(Run().ending, Ending::kDatabaseError);
  EXPECT_EQ(t_.console.Rows(), (std::vector<int>{1, 2, 4, 5, 6, 7, 8}));
  EXPECT_EQ(t_.console.Row(7), "Writing   CALL Data .......");
  EXPECT_EQ(t_.console.Row(8), "ERROR 1: Error Opening File QUILMA.DB .....");
  EXPECT_EQ(t_.console.shown.back().attribute, 12);
  ExpectCursor(7, 1);
  // The day check and the update are one hold: three attempts, two pauses of 18 ticks.
  EXPECT_EQ(t_.clock.pauses, (std::vector<int>{18, 18}));
  other.file.reset();  // on Windows nothing else reads a file held like this
  EXPECT_EQ(ReadFile(install_.dir.File("QUILMA.DB")), "");
  EXPECT_EQ(ReadFile(install_.dir.File("BULLETIN")), "kept\r\n");
}

TEST_F(RunTrovexTest, ADatabaseLetGoDuringTheWaitsRecordsTheCall) {
  WriteFile(install_.dir.File("QUILMA.DB"), "");
  OpenResult other = Hold("QUILMA.DB");
  t_.clock.on_pause = [&] {
    if (t_.clock.pauses.size() == 2) other.file.reset();
  };
  EXPECT_EQ(Run().ending, Ending::kCompleted);
  EXPECT_EQ(t_.clock.pauses, (std::vector<int>{18, 18}));
  EXPECT_EQ(install_.RecordedName(), "JOHN SMITH");
}

TEST_F(RunTrovexTest, ABulletinHeldThroughoutIsError2AfterTheCallIsRecorded) {
  WriteFile(install_.dir.File("BULLETIN"), "the host shows this\r\n");
  OpenResult other = Hold("BULLETIN");
  ASSERT_NE(other.file, nullptr);
  EXPECT_EQ(Run().ending, Ending::kBulletinError);
  EXPECT_EQ(t_.console.Rows(), (std::vector<int>{1, 2, 4, 5, 6, 7, 8}));
  EXPECT_EQ(t_.console.Row(7), "Writing   BULLETIN ........");
  EXPECT_EQ(t_.console.Row(8), "ERROR 2: Error Opening BULLETIN .....");
  EXPECT_EQ(t_.console.shown.back().attribute, 12);
  ExpectCursor(7, 1);
  EXPECT_EQ(t_.clock.pauses, (std::vector<int>{18, 18}));
  other.file.reset();
  EXPECT_EQ(ReadFile(install_.dir.File("BULLETIN")), "the host shows this\r\n");
  EXPECT_EQ(install_.RecordedName(), "JOHN SMITH");
}

// Whatever keeps the bulletin from being written whole is shown, after the call was recorded.
TEST_F(RunTrovexTest, ABulletinThatCannotBeOpenedOrWrittenIsError2) {
  struct Case {
    std::string name;
    void (*fault)(testing::FaultyFileSystem&);
    bool by_replacement = false;  // only where a new bulletin takes the old one's place
  } cases[] = {
      {"cannot be opened", [](testing::FaultyFileSystem& f) { f.fail_opens_of = "BULLETIN"; }},
      {"a full disk",
       [](testing::FaultyFileSystem& f) {
         f.fail_writes_to = "BULLETIN";
         f.write_budget = 300;
       }},
      {"the new one cannot take the old one's name",
       [](testing::FaultyFileSystem& f) { f.fail_renames_to = "BULLETIN"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation install;
    WriteFile(install.dir.File("QUILMA.DB"), "");  // the day's database is there: no sync
    testing::FaultyFileSystem files;
    if (c.by_replacement && !files.ReplacesOpenFiles()) continue;
    c.fault(files);
    TestEnv t(files);
    t.environment.parent = {"PCBNODE=3"};
    EXPECT_EQ(RunTrovex(t.env, install.dir.File("TROVEX.CFG")).ending, Ending::kBulletinError);
    EXPECT_EQ(t.console.Row(8), "ERROR 2: Error Opening BULLETIN .....");
    EXPECT_TRUE(t.clock.pauses.empty());  // only another node's hold is waited for
    EXPECT_EQ(install.RecordedName(), "JOHN SMITH");
    EXPECT_FALSE(testing::PathExists(install.dir.File("BULLETIN.NEW")));
  }
}

// Every call writes the bulletin anew, so its replacement leaves the rename to the system's
// next commit instead of syncing the folder: a power cut may bring back the bulletin before,
// whole, and a folder that cannot be synced costs the call nothing. A board's first bulletin
// has none before it but an empty one: its folder is synced, and a sync that fails is
// ERROR 2.
TEST_F(RunTrovexTest, OnlyABoardsFirstBulletinNeedsItsFolderSynced) {
  const struct Case {
    const char* name;
    const char* before;  // nullptr: no bulletin yet
    bool synced;
  } kCases[] = {{"a bulletin before", "the bulletin before\r\n", false},
                {"a board's first", nullptr, true},
                {"an empty one before", "", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Installation install;
    WriteFile(install.dir.File("QUILMA.DB"), "");  // the day's database is there: no sync
    if (c.before != nullptr) WriteFile(install.dir.File("BULLETIN"), c.before);
    testing::FaultyFileSystem files;
    if (!files.ReplacesOpenFiles()) continue;
    files.fail_syncs_of = "trovex-test-";
    TestEnv t(files);
    t.environment.parent = {"PCBNODE=3"};
    EXPECT_EQ(RunTrovex(t.env, install.dir.File("TROVEX.CFG")).ending,
              c.synced ? Ending::kBulletinError : Ending::kCompleted);
    EXPECT_EQ(t.console.Row(8), c.synced ? "ERROR 2: Error Opening BULLETIN ....." : "");
    EXPECT_NE(ReadFile(install.dir.File("BULLETIN")).find("JOHN SMITH"), std::string::npos);
  }
}

#ifndef _WIN32
// A header that cannot even be looked at (here a link that leads to itself) may still be
// there: the callers keep the old bulletin rather than get one without the sysop's header.
TEST_F(RunTrovexTest, AHeaderThatCannotBeLookedAtIsError2AndTheOldBulletinStays) {
  std::filesystem::create_symlink("HEADER", install_.dir.File("HEADER"));
  testing::WriteConfig(install_.dir.File("TROVEX.CFG"), {.caller_log = install_.dir.File("CALLER"),
                                                         .bulletin = install_.dir.File("BULLETIN"),
                                                         .header = install_.dir.File("HEADER"),
                                                         .work_directory = install_.dir.path()});
  WriteFile(install_.dir.File("BULLETIN"), "kept\r\n");
  EXPECT_EQ(Run().ending, Ending::kBulletinError);
  EXPECT_EQ(t_.console.Row(8), "ERROR 2: Error Opening BULLETIN .....");
  EXPECT_EQ(ReadFile(install_.dir.File("BULLETIN")), "kept\r\n");
  EXPECT_EQ(install_.RecordedName(), "JOHN SMITH");
}
#endif

// A database the run cannot read whole is never written: the screen says so.
TEST_F(RunTrovexTest, ADatabaseThatCannotBeReadIsError1) {
  WriteFile(install_.dir.File("QUILMA.DB"),
            RecordsFile({testing::MakeRecord("ANN", 3600, 1, -25),
                         testing::MakeRecord("BOB", 3660, 1, -25)}));
  const std::string before = ReadFile(install_.dir.File("QUILMA.DB"));
  testing::FaultyFileSystem files;
  files.fail_reads_of = "QUILMA.DB";
  files.fail_reads_from = 60;
  TestEnv t(files);
  t.environment.parent = {"PCBNODE=3"};
  EXPECT_EQ(RunTrovex(t.env, install_.dir.File("TROVEX.CFG")).ending, Ending::kDatabaseError);
  EXPECT_EQ(t.console.Row(7), "Writing   CALL Data .......");
  EXPECT_EQ(t.console.Row(8), "ERROR 1: Error Opening File QUILMA.DB .....");
  EXPECT_EQ(ReadFile(install_.dir.File("QUILMA.DB")), before);
  EXPECT_FALSE(testing::PathExists(install_.dir.File("BULLETIN")));
}

// When the finished day cannot be exported, the new day's call is not recorded into it.
TEST_F(RunTrovexTest, AnExportThatFailsKeepsTheDayAndRecordsNothing) {
  const std::string yesterday = RecordsFile({testing::MakeRecord("YESTERDAY", 36000, 2, 5114)});
  WriteFile(install_.dir.File("QUILMA.DB"), yesterday);
  testing::FaultyFileSystem files;
  files.fail_writes_to = ".CDF";
  TestEnv t(files);
  t.environment.parent = {"PCBNODE=3"};
  t.clock.today = {1994, 1, 2};
  EXPECT_EQ(RunTrovex(t.env, install_.dir.File("TROVEX.CFG")).ending, Ending::kDatabaseError);
  EXPECT_EQ(t.console.Rows(), (std::vector<int>{1, 2, 4, 5, 6, 7, 8}));
  EXPECT_EQ(t.console.Row(7), "Writing   CALL Data .......");
  EXPECT_EQ(t.console.Row(8), "ERROR 1: Error Opening File QUILMA.DB .....");
  EXPECT_EQ(ReadFile(install_.dir.File("QUILMA.DB")), yesterday);
  EXPECT_FALSE(testing::PathExists(install_.dir.File("BULLETIN")));
}

TEST_F(RunTrovexTest, TheFirstCallOfANewDayExportsTheFinishedDay) {
  WriteFile(install_.dir.File("QUILMA.DB"),
            RecordsFile({testing::MakeRecord("YESTERDAY", 36000, 2, 5114)}));
  t_.clock.today = {1994, 1, 2};
  EXPECT_EQ(Run().ending, Ending::kCompleted);
  EXPECT_EQ(
      ReadFile(install_.dir.File("01-01-94.CDF")),
      "\"YESTERDAY\",2,\"01-01-94\",\"10:00\",\"14400\",\"20\",0,0,0,0,0,\" \",\" \",\" \"\r\n"
      "\"TOTALS FOR 01-01-94\",2,0,0,0,0,0,0,0,0\r\n");
  EXPECT_EQ(install_.RecordedNames(), std::vector<std::string>{"JOHN SMITH"});
}

}  // namespace
}  // namespace trovex

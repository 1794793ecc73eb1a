/*
 * Checks how the ending of a run becomes a log priority, a line of text and, where the work
 * directory is known, a file in it. One test walks a table of endings through the two lookup
 * functions. The other passes endings to NoteFailure, with a sender that collects messages and a
 * real temporary directory. Its calls share both, so each check sees what all earlier calls left,
 * and the call that makes a file comes last.
 */
#include "app/failure_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/fixtures.h"

namespace trovex {
namespace {

TEST(FailureReportTest, EachEndingHasItsPriorityAndItsScreenText) {
  struct Case {
    // The fatal error matters only beside kFatalError. The other rows carry kNoCommandLine as a
    // filler, and kDatabaseError with it must still give the ERROR 1 text.
    Ending ending;
    FatalError fatal;
    // Empty for an ending that is no failure. The bulletin's error is the one warning: by then the
    // call is already in the database.
    std::optional<LogPriority> priority;
    std::string shown;
  } cases[] = {
      {Ending::kCompleted, FatalError::kNoCommandLine, std::nullopt, ""},
      {Ending::kNoCall, FatalError::kNoCommandLine, std::nullopt, ""},
      {Ending::kExcluded, FatalError::kNoCommandLine, std::nullopt, ""},
      {Ending::kDuplicate, FatalError::kNoCommandLine, std::nullopt, ""},
      {Ending::kDatabaseError, FatalError::kNoCommandLine, LogPriority::kError,
       "ERROR 1: Error Opening File QUILMA.DB"},
      {Ending::kBulletinError, FatalError::kNoCommandLine, LogPriority::kWarning,
       "ERROR 2: Error Opening BULLETIN"},
      {Ending::kExclusionListError, FatalError::kNoCommandLine, LogPriority::kError,
       "ERROR 3: Error Reading TCAN File"},
      {Ending::kCallerLogHeld, FatalError::kNoCommandLine, LogPriority::kError,
       "ERROR 4: Error Opening CALLER Log"},
      {Ending::kCallerLogError, FatalError::kNoCommandLine, LogPriority::kError,
       "ERROR 5: Error Reading CALLER Log"},
      {Ending::kExportNotCreated, FatalError::kNoCommandLine, LogPriority::kError,
       "ERROR 6: Error Creating Export File"},
      {Ending::kConfigurationError, FatalError::kNoCommandLine, LogPriority::kError,
       "ERROR 7: Error Reading Config File"},
      {Ending::kFatalError, FatalError::kNoCommandLine, LogPriority::kError,
       "Fatal error 1: No command line parms."},
      {Ending::kFatalError, FatalError::kNoDatabase, LogPriority::kError,
       "Fatal error 2: Cannot find TROVEX Database."},
      {Ending::kFatalError, FatalError::kTooManyNodes, LogPriority::kError,
       "Fatal error 3: This version for 9 Nodes only."},
  };
  for (const Case& c : cases) {
    const RunEnding ending{c.ending, c.fatal};
    EXPECT_EQ(FailurePriority(ending), c.priority) << c.shown;
    EXPECT_EQ(EndingAsShown(ending), c.shown);
  }
}

// An ending that is no failure sends nothing and leaves no file; one whose work directory is
// not known (no configuration read) is sent, and no file is made anywhere.
TEST(FailureReportTest, OnlyFailuresAreNotedAndOnlyWhereTheFolderIsKnown) {
  testing::TempDir dir;
  testing::FakeClock clock;
  testing::RecordingConsole console;
  testing::FakeEnvironment environment;
  const Env env{SystemFileSystem(), console, clock, environment};
  std::vector<std::string> sent;
  // The view owns no text, so each message is copied to outlast the call.
  const SystemLogSender send = [&](LogPriority, std::string_view message) {
    sent.emplace_back(message);
    return true;
  };
  // The path ends in a separator, as the configuration's does. Caller and reason stay empty.
  const RunFacts facts{.folder_known = true, .work_directory = dir.path() + "/", .node = 3};
  NoteFailure(env, {Ending::kDuplicate, FatalError::kNoCommandLine, 0, facts}, send);
  NoteFailure(env, {Ending::kCompleted, FatalError::kNoCommandLine, 0, facts}, send);
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(testing::DirectoryEntries(dir).empty());
  // The path stays filled in, so only the flag can keep a file from being made.
  RunFacts unknown = facts;
  unknown.folder_known = false;
  NoteFailure(env, {Ending::kConfigurationError, FatalError::kNoCommandLine, 0, unknown}, send);
  // Stops the test here when nothing was sent, as sent[0] would then not exist.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "node 3: the call was not recorded (ERROR 7: Error Reading Config File): -");
  EXPECT_TRUE(testing::DirectoryEntries(dir).empty());
  // With the flag set again, a failure leaves exactly one file.
  NoteFailure(env, {Ending::kDatabaseError, FatalError::kNoCommandLine, 0, facts}, send);
  EXPECT_EQ(testing::DirectoryEntries(dir), std::vector<std::string>{"QUILMA.ERR"});
}

}  // namespace
}  // namespace trovex

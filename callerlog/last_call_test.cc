#include "callerlog/last_call.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::LogLine;
using testing::SeparatorLine;
using testing::TempDir;
using testing::WriteFile;

// A log described one character per line: '*' a separator line, '.' any other line.
std::string Log(std::string_view shape) {
  std::string log;
  for (char c : shape) log += c == '*' ? SeparatorLine() : LogLine("14:05 Some event");
  return log;
}

TEST(FindLastCallStartTest, FirstLineOfTheLastRunOfSeparators) {
  struct Case {
    std::string name;
    std::string log;
    int32_t start;
  } cases[] = {
      {"empty", "", 0},
      {"shorter than a line", std::string(63, '*'), 0},
      {"one line", SeparatorLine(), 0},
      {"separator only on the last line", Log("...*"), 0},
      {"separator only on line 1", Log("*..."), 0},
      {"two calls", Log(".*..*"), 2},
      {"a run of separators", Log(".**."), 2},
      {"the last run ends the file", Log(".*.***"), 4},
      {"a call after the runs", Log(".*.**..."), 4},
      {"trailing partial line ignored", Log(".*..*.") + std::string(40, '*'), 5},
      {"nine asterisks", Log(".*..") + LogLine("*********x") + Log(".."), 2},
      {"ten asterisks then text", Log(".*..") + LogLine("**********x call") + Log(".."), 5},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir.File("CALLER"), c.log);
    const LastCallStart found = FindLastCallStart(SystemFileSystem(), dir.File("CALLER"));
    EXPECT_EQ(found.record, c.start) << c.name;
    EXPECT_FALSE(found.outcome.failed) << c.name;
  }
  // No log, or a folder in its place: a board without a call yet, no failure.
  for (const std::string& none : {dir.File("NO SUCH LOG"), dir.path(), std::string()}) {
    const LastCallStart found = FindLastCallStart(SystemFileSystem(), none);
    EXPECT_EQ(found.record, 0) << none;
    EXPECT_FALSE(found.outcome.failed) << none;
  }
}

// A log that is there but cannot be opened, measured or read is a failure, never a log
// without a call, and a line that cannot be read is never passed over: the walk would find
// an older call.
TEST(FindLastCallStartTest, AFailedOpenReadOrLengthIsAFailure) {
  TempDir dir;
  WriteFile(dir.File("CALLER"), Log(".*..*.."));
  ASSERT_EQ(FindLastCallStart(SystemFileSystem(), dir.File("CALLER")).record, 5);
  struct Case {
    std::string name;
    int64_t fail_reads_from;
    bool fail_length;
    bool fail_open;
  } cases[] = {
      {"the last lines, read first", 5 * 64, false, false},
      {"its length", 1 << 30, true, false},
      {"its open", 1 << 30, false, true},
  };
  for (const Case& c : cases) {
    testing::FaultyFileSystem files;
    files.fail_reads_of = "CALLER";
    files.fail_reads_from = c.fail_reads_from;
    files.fail_length = c.fail_length;
    if (c.fail_open) files.fail_opens_of = "CALLER";
    const LastCallStart found = FindLastCallStart(files, dir.File("CALLER"));
    EXPECT_TRUE(found.outcome.failed) << c.name;
    EXPECT_EQ(found.record, 0) << c.name;
  }
}

// A log longer than one block: the start lies in an earlier block than the end.
TEST(FindLastCallStartTest, AStartFarFromTheEnd) {
  TempDir dir;
  std::string log = Log("..*.");
  for (int i = 0; i < 3000; ++i) log += LogLine("14:05 Some event");
  log += Log("..");
  WriteFile(dir.File("CALLER"), log);
  EXPECT_EQ(FindLastCallStart(SystemFileSystem(), dir.File("CALLER")).record, 3);
}

TEST(FindLastCallStartTest, RecordNumbersBeyondSixteenBits) {
  TempDir dir;
  std::string log = Log(".*");
  for (int i = 0; i < 40000; ++i) log += LogLine("14:05 Some event");
  log += Log("*..");
  WriteFile(dir.File("CALLER"), log);
  EXPECT_EQ(FindLastCallStart(SystemFileSystem(), dir.File("CALLER")).record, 40003);
}

}  // namespace
}  // namespace trovex

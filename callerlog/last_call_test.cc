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
    EXPECT_EQ(FindLastCallStart(SystemFileSystem(), dir.File("CALLER")), c.start) << c.name;
  }
  EXPECT_EQ(FindLastCallStart(SystemFileSystem(), dir.File("NO SUCH LOG")), 0);
}

// A line that cannot be read is never passed over: the walk would find an older call.
TEST(FindLastCallStartTest, AFailedReadOrLengthFindsNoCall) {
  TempDir dir;
  WriteFile(dir.File("CALLER"), Log(".*..*.."));
  ASSERT_EQ(FindLastCallStart(SystemFileSystem(), dir.File("CALLER")), 5);
  testing::FaultyFileSystem files;
  files.fail_reads_of = "CALLER";
  files.fail_reads_from = 5 * 64;  // the last lines, read first
  EXPECT_EQ(FindLastCallStart(files, dir.File("CALLER")), 0);
  files.fail_reads_from = 1 << 30;
  files.fail_length = true;
  EXPECT_EQ(FindLastCallStart(files, dir.File("CALLER")), 0);
}

// A log longer than one block: the start lies in an earlier block than the end.
TEST(FindLastCallStartTest, AStartFarFromTheEnd) {
  TempDir dir;
  std::string log = Log("..*.");
  for (int i = 0; i < 3000; ++i) log += LogLine("14:05 Some event");
  log += Log("..");
  WriteFile(dir.File("CALLER"), log);
  EXPECT_EQ(FindLastCallStart(SystemFileSystem(), dir.File("CALLER")), 3);
}

TEST(FindLastCallStartTest, RecordNumbersBeyondSixteenBits) {
  TempDir dir;
  std::string log = Log(".*");
  for (int i = 0; i < 40000; ++i) log += LogLine("14:05 Some event");
  log += Log("*..");
  WriteFile(dir.File("CALLER"), log);
  EXPECT_EQ(FindLastCallStart(SystemFileSystem(), dir.File("CALLER")), 40003);
}

}  // namespace
}  // namespace trovex

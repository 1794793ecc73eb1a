/*
 * Checks the line format on its own, then appending and trimming against real files in a temporary
 * directory. Entry builds records that differ only in the caller, so the caller tells which lines
 * survived and in what order.
 */
#include "calldb/failure_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

FailureEntry Entry(const std::string& caller) {
  return {.when = "12-22-26 14:30:00",
          .node = "3",
          .ending = "ERROR 1: Error Opening File QUILMA.DB",
          .caller = caller,
          .login = "12-22-26 14:05:00",
          .reason = "/bbs/QUILMA.DB: No space left on device"};
}

TEST(FailureLogTest, ALineReadsBackAsWritten) {
  struct Case {
    FailureEntry entry, read;
  } cases[] = {
      {Entry("JOHN SMITH"), Entry("JOHN SMITH")},
      // A byte that would end the field or the line is a space; an empty field is "-".
      {Entry("TAB\tCR\rLF\n"), Entry("TAB CR LF ")},
      {Entry(""), Entry("-")},
      {FailureEntry{}, FailureEntry{}},
  };
  for (const Case& c : cases) {
    const std::string line = FailureLine(c.entry);
    EXPECT_TRUE(line.ends_with("\r\n")) << line;
    // The first CR or LF being the final pair proves that none is left inside a field.
    EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 2) << line;
    EXPECT_EQ(ParseFailureLine(line), c.read) << line;
  }
  // One, two and seven fields are refused, and so are six with an empty second one.
  for (const char* other : {"", "one\ttwo", "a\tb\tc\td\te\tf\tg", "a\t\tc\td\te\tf"}) {
    EXPECT_FALSE(ParseFailureLine(other)) << other;
  }
}

TEST(FailureLogTest, LinesAreAppendedAndATornOneEnded) {
  TempDir dir;
  testing::TestEnv t;
  const Env& env = t.env;
  const std::string work = dir.path() + "/";
  EXPECT_EQ(ReadFailures(SystemFileSystem(), work)->size(), 0u);  // none yet, no file
  EXPECT_EQ(AppendFailure(env, work, Entry("ANN")), "");
  EXPECT_EQ(ReadFile(FailureLogPath(work)), FailureLine(Entry("ANN")));
  // Leaves a tail without a line end, as an append cut short would. It has one field, so three
  // lines later read back as two entries.
  WriteFile(FailureLogPath(work), ReadFile(FailureLogPath(work)) + "12-22-26 14:31");
  EXPECT_EQ(AppendFailure(env, work, Entry("BOB")), "");
  EXPECT_EQ(ReadFile(FailureLogPath(work)),
            FailureLine(Entry("ANN")) + "12-22-26 14:31\r\n" + FailureLine(Entry("BOB")));
  const std::vector<FailureEntry> read = *ReadFailures(SystemFileSystem(), work);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].caller, "ANN");
  EXPECT_EQ(read[1].caller, "BOB");
}

// The file never passes its bound: the newest lines stay, the oldest go, whole lines only.
TEST(FailureLogTest, TheLogKeepsItsNewestLinesUnderItsBound) {
  TempDir dir;
  testing::TestEnv t;
  const Env& env = t.env;
  const std::string work = dir.path() + "/";
  // The line for X 0 takes 121 bytes, so 131,072 / 121 gives 1083 appends, enough to force more
  // than one rewrite.
  const int appended = 2 * kFailureLogBytes / static_cast<int>(FailureLine(Entry("X 0")).size());
  for (int i = 0; i < appended; ++i) {
    ASSERT_EQ(AppendFailure(env, work, Entry("X " + std::to_string(i))), "");
    ASSERT_LE(static_cast<int64_t>(ReadFile(FailureLogPath(work)).size()), kFailureLogBytes);
  }
  const std::vector<FailureEntry> read = *ReadFailures(SystemFileSystem(), work);
  ASSERT_GT(read.size(), 100u);
  EXPECT_EQ(read.back().caller, "X " + std::to_string(appended - 1));
  for (size_t i = 1; i < read.size(); ++i) {
    // The callers have to run on without a gap: were 300 kept of 1083, read[1] would be X 784.
    EXPECT_EQ(read[i].caller, "X " + std::to_string(appended - read.size() + i));
  }
  // ReadFailures passes over a partial line, so only the raw bytes show that none is left in
  // front.
  EXPECT_EQ(ReadFile(FailureLogPath(work)).find(FailureLine(read.front())), 0u);
}

}  // namespace
}  // namespace trovex

#include "callerlog/last_call.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <memory>
#include <string>
#include <vector>

#include "callerlog/call_parser.h"
#include "callerlog/log_reader.h"
#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::EventLine;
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
      {"separator only on line 1: a log begun afresh", Log("*..."), 1},
      {"a run of separators from line 1", Log("**.."), 1},
      {"line 1 is also the last line", Log("*"), 0},
      {"on line 1 and on the last line", Log("*..*"), 1},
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

// The log as the run reads it: its reads counted, and the bytes they asked for.
class CountedFile : public File {
 public:
  explicit CountedFile(std::unique_ptr<File> file) : file_(std::move(file)) {}
  std::optional<int64_t> Length() override { return file_->Length(); }
  std::optional<int64_t> ReadAt(int64_t offset, char* buf, int64_t n) override {
    ++reads;
    asked += n;
    return file_->ReadAt(offset, buf, n);
  }
  bool WriteAt(int64_t, const char*, int64_t) override { return false; }
  bool Truncate(int64_t) override { return false; }
  bool Commit() override { return false; }
  int reads = 0;
  int64_t asked = 0;

 private:
  std::unique_ptr<File> file_;
};

// The search and the parse through one reader, as the run does it.
struct FoundCall {
  int32_t start = 0;
  std::string name;
  int16_t pages = 0;
  int reads = 0;
};
FoundCall SearchAndParse(const std::string& path) {
  CountedFile file(SystemFileSystem().Open(path, Access::kRead, Share::kDenyNone).file);
  LogReader log(&file);
  FoundCall found;
  const LastCallStart start = FindLastCallStart(log);
  EXPECT_FALSE(start.outcome.failed);
  CallRecord r;
  EXPECT_FALSE(ParseLastCall(log, start.record, 3, &r).failed);
  found.start = start.record;
  found.name = TrimBlanks(r.CallerName.Text());
  found.pages = r.Pages;
  found.reads = file.reads;
  return found;
}

// The search leaves the block it read last to the parse: a call within the first block read,
// the log's last 4 KiB, is read once, whatever comes before it, and a longer one is still read
// whole, a larger block at a time.
TEST(FindLastCallStartTest, TheParseReadsOnFromTheSearchsBlock) {
  const std::string earlier =
      testing::LogPreamble() + testing::LoggedCall("01-02-94", "08:12", 3, "PETER BROWN", {});
  struct Case {
    std::string name;
    int lines_before;  // event lines of an earlier call before the last
    int pages;         // the last call's pages
    std::string tail;  // bytes after the last call
    int reads;
  } cases[] = {
      {"a short log", 0, 2, "", 1},
      {"a long log", 5000, 2, "", 1},
      {"a line cut short at the end", 5000, 2, std::string(40, 'x'), 1},
      {"a call of nearly the first block", 5000, 60, "", 1},
      {"a call of a few more lines", 5000, 70, "", 3},
      {"a call of nearly a larger block", 5000, 1000, "", 3},
      {"a call of two larger blocks", 5000, 1500, "", 5},
      {"a call longer than the log before it", 0, 3000, "", 7},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = earlier;
    for (int i = 0; i < c.lines_before; ++i) before += EventLine("Page");
    const std::vector<std::string> pages(c.pages, EventLine("Page"));
    WriteFile(dir.File("CALLER"),
              before + testing::LoggedCall("01-02-94", "09:40", 3, "JOHN SMITH", pages) + c.tail);
    const FoundCall found = SearchAndParse(dir.File("CALLER"));
    EXPECT_EQ(found.start, static_cast<int32_t>(before.size() / 64) + 1);
    EXPECT_EQ(found.name, "JOHN SMITH");
    EXPECT_EQ(found.pages, c.pages);
    EXPECT_EQ(found.reads, c.reads);
  }
}

#ifndef _WIN32
// Past 4 GiB the line numbers and the offsets still meet: a log of holes read as zeros, its
// last call at the end (a file system that keeps holes makes it in no time).
TEST(FindLastCallStartTest, ALogPastFourGigabytes) {
  TempDir dir;
  const int64_t call_at = (int64_t{9} << 29) / 64 * 64;  // 4.5 GiB, on a line's start
  const std::string call = testing::LoggedCall("01-02-94", "09:40", 3, "JOHN SMITH",
                                               {EventLine("Page"), EventLine("Page")});
  const int fd = open(dir.File("CALLER").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, call.data(), call.size(), call_at), static_cast<ssize_t>(call.size()));
  close(fd);
  const FoundCall found = SearchAndParse(dir.File("CALLER"));
  EXPECT_EQ(found.start, call_at / 64 + 1);
  EXPECT_EQ(found.name, "JOHN SMITH");
  EXPECT_EQ(found.pages, 2);
  EXPECT_EQ(found.reads, 1);
}
#endif

}  // namespace
}  // namespace trovex

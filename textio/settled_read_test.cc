#include "textio/settled_read.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using testing::TempDir;
using testing::TestEnv;
using testing::ReadFile;
using testing::WriteFile;

constexpr int64_t kSecond = 1000000000;

// Windows refuses every write into a range another handle holds locked: there no writer
// changes the file while a reader holds it.
#ifdef _WIN32
constexpr bool kWritesUnderAHold = false;
#else
constexpr bool kWritesUnderAHold = true;
#endif

// The file's last write, in whole seconds, as the system dated it.
int64_t WrittenAt(const std::string& path) {
  OpenResult opened = SystemFileSystem().Open(path, Access::kRead, Share::kNoHold);
  return opened.file->State()->modified_ns / kSecond;
}

TEST(ChangedLatelyTest, WithinTwoSecondsOfNowEitherWay) {
  const struct Case {
    int64_t modified_ns;
    bool lately;
  } kCases[] = {
      {1000 * kSecond, true},           {998 * kSecond, true},
      {997 * kSecond + kSecond - 1, false}, {1002 * kSecond, true},
      {1003 * kSecond, false},          {-1, false},  // a date before 1970, a second before it
  };
  TestEnv t;
  t.clock.unix_seconds = 1000;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.modified_ns);
    EXPECT_EQ(ChangedLately(FileState{.modified_ns = c.modified_ns}, t.clock), c.lately);
  }
  t.clock.unix_seconds = 0;
  EXPECT_TRUE(ChangedLately(FileState{.modified_ns = -1}, t.clock));  // -1 ns is second -1
  t.clock.unix_seconds.reset();  // a clock that tells no time: nothing changed lately
  EXPECT_FALSE(ChangedLately(FileState{.modified_ns = 0}, t.clock));
}

// How a file's changes meet the read: each case says what changes the file and when, what
// the clock says of its last write, and what comes of it.
TEST(ReadSettledTest, ReadsOnlyAStateTheFileHeldOverTheRead) {
  enum class Writer { kNone, kDuringFirstRead, kAtEveryPause, kDuringDecidingRead };
  const struct Case {
    const char* name;
    Writer writer;
    bool lately;  // the clock stands at the file's last write
    SettledOutcome outcome;
    int reads;
    std::vector<int> pauses;
  } kCases[] = {
      {"untouched for long", Writer::kNone, false, SettledOutcome::kRead, 1, {}},
      {"written just now, then left", Writer::kNone, true, SettledOutcome::kRead, 1, {18}},
      {"rewritten under the read", Writer::kDuringFirstRead, false, SettledOutcome::kRead, 2,
       {18}},
      {"rewritten at every look", Writer::kAtEveryPause, true, SettledOutcome::kChanging, 0,
       {18, 18}},
      {"rewritten under a read that decided", Writer::kDuringDecidingRead, false,
       SettledOutcome::kRead, 1, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const bool under_the_hold =
        c.writer == Writer::kDuringFirstRead || c.writer == Writer::kDuringDecidingRead;
    if (under_the_hold && !kWritesUnderAHold) continue;
    TempDir dir;
    const std::string path = dir.File("TCAN");
    WriteFile(path, "TWIT\r\n");
    TestEnv t;
    if (c.lately) t.clock.unix_seconds = WrittenAt(path);
    std::string rewritten = "TWIT\r\n";
    const auto rewrite = [&] {
      rewritten += "MORE\r\n";
      WriteFile(path, rewritten);
    };
    if (c.writer == Writer::kAtEveryPause) t.clock.on_pause = rewrite;
    int reads = 0;
    std::string read_bytes;
    const SettledRead read = ReadSettled(t.env, path, [&](File& file) {
      ++reads;
      if (reads == 1 && under_the_hold) rewrite();
      read_bytes.resize(64);
      read_bytes.resize(*file.ReadAt(0, read_bytes.data(), 64));
      return c.writer == Writer::kDuringDecidingRead ? ReadStep::kDecided : ReadStep::kRead;
    });
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(t.clock.pauses, c.pauses);
    if (c.outcome == SettledOutcome::kRead) {
      ASSERT_NE(read.opened.file, nullptr);
      if (c.writer != Writer::kDuringDecidingRead) {
        EXPECT_EQ(read_bytes, ReadFile(path));  // the file as it stands, whole
        EXPECT_EQ(read.state.size, static_cast<int64_t>(read_bytes.size()));
      }
    } else {
      EXPECT_EQ(read.reason, "it was being rewritten");
    }
  }
}

TEST(ReadSettledTest, AFailureIsNoRead) {
  TempDir dir;
  TestEnv t;
  // Nothing there: the open's failure, for the reader to judge.
  SettledRead missing = ReadSettled(t.env, dir.File("NONE"), [](File&) { return ReadStep::kRead; });
  EXPECT_EQ(missing.outcome, SettledOutcome::kNotOpened);
  EXPECT_EQ(missing.opened.failure, OpenFailure::kOther);
  // A read that failed.
  WriteFile(dir.File("TCAN"), "TWIT\r\n");
  SettledRead failed = ReadSettled(t.env, dir.File("TCAN"), [](File&) { return ReadStep::kFailed; });
  EXPECT_EQ(failed.outcome, SettledOutcome::kFailed);
  EXPECT_EQ(failed.opened.file, nullptr);
  // A file whose state cannot be looked at is never taken for one that held still.
  testing::FaultyFileSystem files;
  files.fail_states_of = "TCAN";
  TestEnv faulty(files);
  SettledRead unknown =
      ReadSettled(faulty.env, dir.File("TCAN"), [](File&) { return ReadStep::kRead; });
  EXPECT_EQ(unknown.outcome, SettledOutcome::kFailed);
  EXPECT_EQ(unknown.reason, "its state could not be looked at");
}

// The settled file stays held: a writer that locks it waits until the reader lets it go, and
// a file read later through it is asked whether it still is as it settled.
TEST(ReadSettledTest, TheSettledFileIsHeldUntilLetGo) {
  TempDir dir;
  const std::string path = dir.File("HEADER");
  WriteFile(path, "@X0FWelcome\r\n");
  TestEnv t;
  SettledRead held = ReadSettled(t.env, path, {});
  ASSERT_EQ(held.outcome, SettledOutcome::kRead);
  ASSERT_NE(held.opened.file, nullptr);
  const OpenResult writer =
      SystemFileSystem().Open(path, Access::kReadWrite, Share::kCompatibility);
  EXPECT_EQ(writer.failure, OpenFailure::kSharingViolation);
  EXPECT_TRUE(StillSettled(*held.opened.file, held.state));
  if (kWritesUnderAHold) {
    WriteFile(path, "@X0FWelcome, changed\r\n");  // a writer that locks nothing
    EXPECT_FALSE(StillSettled(*held.opened.file, held.state));
  }
  held.opened.file.reset();
  EXPECT_NE(SystemFileSystem().Open(path, Access::kReadWrite, Share::kCompatibility).file,
            nullptr);
}

#ifndef _WIN32
// A writer that locks the file over each rewrite (a second process, rewriting it in place
// again and again) is never read through, even by reads as slow as on a share: it waits for
// the read's hold, so the reads that get in between its rewrites are taken, each one a whole
// version. (Without the hold it rewrites the file under the slow reads, which are then not
// taken.) The clock tells no time, so no read waits for the file to settle.
TEST(ReadSettledTest, AWriterThatLocksIsNeverReadThrough) {
  TempDir dir;
  const std::string path = dir.File("TCAN");
  std::string first, second;
  for (int i = 1; i <= 40; ++i) (i <= 25 ? first : second) += "TWIT " + std::to_string(i) + "\r\n";
  first += "LAST\r\n";
  second = first + second;
  WriteFile(path, first);
  testing::Child rewriter({testing::RewriterBinary(), path, "lock", first, second}, {});
  ASSERT_EQ(rewriter.ReadLine(), "rewriting");
  testing::FaultyFileSystem files;
  files.slow_reads_of = "TCAN";
  files.read_delay_ms = 3;
  TestEnv t(files);
  int taken = 0;
  for (int tries = 0; tries < 20000 && taken < 20; ++tries) {
    std::string bytes;
    const SettledRead read = ReadSettled(t.env, path, [&](File& file) {
      bytes.resize(4096);
      const std::optional<int64_t> got = file.ReadAt(0, bytes.data(), 4096);
      if (!got) return ReadStep::kFailed;
      bytes.resize(*got);
      return ReadStep::kRead;
    });
    // Held by the writer through three tries (they take no time on this clock): not read.
    if (read.outcome == SettledOutcome::kNotOpened) continue;
    ASSERT_EQ(read.outcome, SettledOutcome::kRead);
    EXPECT_TRUE(bytes == first || bytes == second) << bytes;
    ++taken;
  }
  EXPECT_EQ(taken, 20);
  rewriter.Signal(SIGTERM);
  EXPECT_NE(rewriter.ReadLine().find("rewrites"), std::string::npos);
  EXPECT_EQ(rewriter.Wait(), 0);
}
#endif

}  // namespace
}  // namespace trovex

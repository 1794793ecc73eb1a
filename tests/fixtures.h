// Fixture helpers that speak the system's domain: temporary installations, caller-log lines
// laid out by column, CallRecords, a console that records what was shown, and child processes.
#ifndef TROVEX_TESTS_FIXTURES_H_
#define TROVEX_TESTS_FIXTURES_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calldb/call_record.h"
#include "config/settings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "tests/fixture_day.h"

namespace trovex::testing {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Writes the file, dated an hour back, as a board's files stand when a call comes: a file
// written a moment before the run is one its writer may still be writing, which the run waits
// to settle (textio/settled_read.h).
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);  // throws when the file cannot be read
bool PathExists(const std::string& path);

// One 64-byte caller-log line: the text from column 1, filled with spaces.
std::string LogLine(std::string_view text);
// A separator line: ten asterisks and more, as the host writes one before every call.
std::string SeparatorLine();
// A call's first line. Date in columns 1 to 8, time in 11 to 15; on a single-node board
// (node 0) the name from column 17, on a multi-node one a "[n]" node tag in 17 to 19 and the
// name from column 21; then " (speed)" and any extra text.
std::string FirstLine(std::string_view date, std::string_view time, int node, std::string_view name,
                      std::string_view speed, std::string_view extra = "");
// An event line: the time in columns 1 to 5, the text from column 7.
std::string EventLine(std::string_view text, std::string_view time = "14:06");
// Text placed at a column (from 1) of an event line.
std::string LineWith(std::initializer_list<std::pair<int, std::string_view>> pieces);
// A whole call as the host logs it: separator, first line, events, "Off Normally".
std::string LoggedCall(std::string_view date, std::string_view time, int node,
                       std::string_view name, std::vector<std::string> events = {},
                       std::string_view speed = "14400", bool off_normally = true);
// The start of most logs here: a line that is no separator, as a log that has been going for
// a while has before its last call.
std::string LogPreamble();

CallRecord MakeRecord(std::string_view name, int32_t login_time = 50700, int16_t calls = 1,
                      int16_t call_day = 0);
std::string RecordsFile(const std::vector<CallRecord>& records);
std::vector<CallRecord> ReadRecords(const std::string& path);

// The names in the directory, sorted: what a run left there.
std::vector<std::string> DirectoryEntries(const TempDir& dir);

// Writes a nine-line configuration file.
struct ConfigLines {
  std::string caller_log{}, bulletin{}, header{}, exclusions{}, work_directory{};
  std::string callers_to_list = "10";
};
void WriteConfig(const std::string& path, const ConfigLines& lines);

// Settings of an installation kept wholly in dir: CALLER, BULLETIN, HEADER, TCAN and
// QUILMA.DB, the work directory given as the host's sysops write it, with a backslash.
Settings SettingsIn(const TempDir& dir, int16_t callers_to_list = 10);

// A node's installation kept wholly in one temporary directory: configuration TROVEX.CFG,
// caller log CALLER, bulletin BULLETIN, TCAN file TCAN, work directory and QUILMA.DB. Its log
// starts with one call of the fixture day, 14:05 to 14:30; the first line is laid out for a
// multi-node board, so node 0 reads the name from column 17 ("[3] JOHN SMITH") and nodes 1 to 9
// from column 21 ("JOHN SMITH").
class InstallationFiles {
 public:
  InstallationFiles();
  void Log(const std::string& bytes) const { WriteFile(dir.File("CALLER"), bytes); }
  // The trimmed names of the call database's records, in file order.
  std::vector<std::string> RecordedNames() const;
  std::string RecordedName() const;  // the first, or ""

  TempDir dir;
};

struct Shown {
  std::string text;
  int row, column, attribute;
};

// Records what a run shows instead of drawing it.
class RecordingConsole : public Console {
 public:
  void Clear() override {
    shown.clear();
    cleared = true;
    cursor_row = cursor_column = 1;
  }
  void ShowAt(std::string_view text, int row, int column, int attribute) override {
    shown.push_back({std::string(text), row, column, attribute});
  }
  void SetCursor(int row, int column) override {
    cursor_row = row;
    cursor_column = column;
  }
  void ShowCursor() override { cursor_shown = true; }
  void WriteLine(std::string_view text) override { lines.emplace_back(text); }
  // The text last shown on a row, or "" when none was.
  std::string Row(int row) const;
  // The rows shown, in order of first showing.
  std::vector<int> Rows() const;

  std::vector<Shown> shown;
  std::vector<std::string> lines;  // written to standard output
  bool cleared = false, cursor_shown = false;
  int cursor_row = 0, cursor_column = 0;
};

// A clock standing at a chosen date, which notes every pause asked of it instead of sleeping.
class FakeClock : public Clock {
 public:
  CalendarDate Today() override { return today; }
  std::optional<int64_t> UnixSeconds() override { return unix_seconds; }
  // The pause is noted, on_pause runs, and ready() is asked up to `asks` times, until it
  // gives true.
  bool PauseTicks(int ticks, const std::function<bool()>& ready) override {
    pauses.push_back(ticks);
    if (on_pause) on_pause();
    for (int i = 1; i < asks; ++i) {
      if (ready()) return true;
    }
    return ready();
  }

  CalendarDate today = kFixtureDay.date;
  // The moment now, where a test sets it; unset, no file has changed lately.
  std::optional<int64_t> unix_seconds;
  std::vector<int> pauses;
  std::function<void()> on_pause;  // called after each pause is noted
  int asks = 1;                    // once, at the end; the system's clock asks along the way too
};

class FakeEnvironment : public ProcessEnvironment {
 public:
  ParentEnvironment Parent() override {
    if (!parent_unreadable.empty()) return {{}, true, parent_unreadable};
    return {{parent.begin(), parent.end()}};
  }
  std::vector<std::string_view> Own() override { return {own.begin(), own.end()}; }

  std::vector<std::string> parent, own;
  std::string parent_unreadable;  // when set, the parent's cannot be read, for this reason

};

// What the steps run on in-process: the real file system (or the one given), a recording
// console, a fake clock and a fake process environment.
struct TestEnv {
  explicit TestEnv(FileSystem& fs = SystemFileSystem()) : env{fs, console, clock, environment} {}
  TestEnv(const TestEnv&) = delete;
  TestEnv& operator=(const TestEnv&) = delete;

  RecordingConsole console;
  FakeClock clock;
  FakeEnvironment environment;
  Env env;
};

// A child process with its standard output on a pipe.
class Child {
 public:
  // Its standard output is a pipe, or the descriptor `output` when one is given.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::string& cwd = "", bool discard_stderr = false, int output = -1);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // The next line of its output, without the line end; "" at its end.
  std::string ReadLine();
  std::string ReadAll();
  int Wait();  // exit code
  void Signal(int signal);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool waited_ = false;
  int status_ = 0;
};

// How many workers a test may keep busy at once: the parallelism the test command was given
// (TROVEX_TEST_JOBS, which scripts/check sets beside ctest's -j), or 2.
int TestWorkers();

// Paths of the programs built for the tests.
std::string TrovexBinary();
std::string FakeHostBinary();
std::string LockHolderBinary();
std::string RewriterBinary();  // tests/rewriter: a sysop's editor rewriting a file in place
std::string TrovexShowBinary();

// Another node holding a file: starts the lock holder on path and returns once it holds it.
// mode is "exclusive" (read-write, compatibility) or "shared" (read, deny-none); it lets go
// after hold_ms milliseconds.
class HeldFile {
 public:
  HeldFile(const std::string& path, const std::string& mode, int hold_ms);
  int Wait() { return child_.Wait(); }

 private:
  Child child_;
};

}  // namespace trovex::testing

#endif  // TROVEX_TESTS_FIXTURES_H_

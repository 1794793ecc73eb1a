// Every system call of a run, failed or killed in turn: the real binary under strace, whose
// inject option fails the n-th call of one kind (EIO, or ENOSPC where a full disk can answer)
// or kills the run there. After each trial the host goes on with its next call, as it would.
// What the files hold then must be what the same calls leave without any fault, or, when the
// faulted run showed an error, was killed, or never got as far as recording (its caller log
// or configuration could not be read), what they leave without the faulted call. No call is
// lost unseen, none is counted twice, and no day is lost, blended or exported twice.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "calldb/day_number.h"
#include "calldb/failure_log.h"
#include "platform/clock.h"
#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex::testing {
namespace {

constexpr const char* kStrace = "/usr/bin/strace";

struct Call {
  std::string time;  // hh:mm today
  std::string name;
  std::vector<std::string> events;
};

struct Scenario {
  std::string name;
  std::vector<CallRecord> database;  // before the faulted call; CallDay 0 stands for today
  int yesterday_records;             // the first ones of these are from yesterday
  std::string callers_to_list;
  Call faulted, next;
  std::string tcan{}, header{};  // the files' bytes; none when empty
};

using Files = std::map<std::string, std::string>;

class Board {
 public:
  Board(const Scenario& s, const std::string& today, int16_t today_number) : today_(today) {
    std::vector<CallRecord> records = s.database;
    for (size_t i = 0; i < records.size(); ++i) {
      records[i].CallDay = static_cast<int16_t>(
          static_cast<int>(i) < s.yesterday_records ? today_number - 1 : today_number);
    }
    if (!records.empty()) WriteFile(dir_.File("QUILMA.DB"), RecordsFile(records));
    WriteFile(dir_.File("CALLER"), LogPreamble());
    if (!s.tcan.empty()) WriteFile(dir_.File("TCAN"), s.tcan);
    if (!s.header.empty()) WriteFile(dir_.File("HEADER"), s.header);
    WriteConfig(dir_.File("TROVEX.CFG"), {.caller_log = dir_.File("CALLER"),
                                          .bulletin = dir_.File("BULLETIN"),
                                          .header = dir_.File("HEADER"),
                                          .exclusions = dir_.File("TCAN"),
                                          .work_directory = dir_.path(),
                                          .callers_to_list = s.callers_to_list});
  }
  void Log(const Call& call) const {
    std::vector<std::string> events;
    for (const std::string& e : call.events) events.push_back(EventLine(e, call.time));
    WriteFile(dir_.File("CALLER"),
              ReadFile(dir_.File("CALLER")) + LoggedCall(today_, call.time, 3, call.name, events));
  }
  // The run's output; strace_options run it under strace with those options, and arguments
  // are trovex's own (the configuration's name for a run).
  std::string Run(const std::vector<std::string>& strace_options = {},
                  const std::vector<std::string>& arguments = {"TROVEX.CFG"}) const {
    // A failed load of the C library says so on standard error; that is no news here. On the
    // machine's own clock: libfaketime's own system calls would be failed too.
    HostRun run{.dir = dir_.path(),
                .args = arguments,
                .parent_env = TracedNodeEnvironment("3"),
                .fake_time = kRealClock,
                .discard_stderr = true};
    if (!strace_options.empty()) {
      run.program = kStrace;
      run.args = strace_options;
      run.args.push_back(TrovexBinary());
      run.args.insert(run.args.end(), arguments.begin(), arguments.end());
    }
    return RunPlain(run).output;
  }
  // Every file the runs write, by name.
  Files Written() const {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename();
      // The failure log is the failed run's account of itself, not the board's state: what
      // it says is tried where the fault is on a file of the board's own.
      if (name == "CALLER" || name == "TROVEX.CFG" || name == "TCAN" || name == "HEADER" ||
          name == kFailureLogName || name[0] == '.') {
        continue;
      }
      files[name] = ReadFile(entry.path());
    }
    return files;
  }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
  std::string today_;
};

struct Trial {
  std::string syscall;
  int when;
  std::string action;  // "SIGKILL" or an errno name
};

// The system calls of a fault-free run of the call, by name, in the order first met; with
// a path, only those on that file (strace's -P).
std::vector<std::pair<std::string, int>> SystemCalls(
    const Board& board, const std::string& path = "",
    const std::vector<std::string>& arguments = {"TROVEX.CFG"}) {
  const std::string trace = board.File(".trace");
  std::vector<std::string> options = {"-f", "-qq", "-o", trace};
  if (!path.empty()) options.insert(options.end(), {"-P", path});
  board.Run(options, arguments);
  std::vector<std::pair<std::string, int>> calls;
  const std::string text = ReadFile(trace);
  std::remove(trace.c_str());
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t name_start = line.find(' ');
    const size_t paren = line.find('(');
    if (name_start == std::string::npos || paren == std::string::npos) continue;
    std::string name = line.substr(line.find_first_not_of(' ', name_start),
                                   paren - line.find_first_not_of(' ', name_start));
    auto it = std::find_if(calls.begin(), calls.end(), [&](auto& c) { return c.first == name; });
    if (it == calls.end()) {
      calls.push_back({name, 1});
    } else {
      ++it->second;
    }
  }
  return calls;
}

// What each kind of call is failed with: every one can be killed; reads and lengths fail
// with EIO; whatever a full disk can refuse fails with ENOSPC too.
std::vector<std::string> Actions(const std::string& syscall) {
  static const std::map<std::string, std::vector<std::string>> kFaults = {
      {"openat", {"EIO", "ENOSPC"}},
      {"read", {"EIO"}},
      {"pread64", {"EIO"}},
      {"newfstatat", {"EIO"}},
      {"fstat", {"EIO"}},
      {"statx", {"EIO"}},
      {"fcntl", {"EIO"}},
      {"lseek", {"EIO"}},
      {"getppid", {"EIO"}},
      {"write", {"EIO", "ENOSPC"}},
      {"pwrite64", {"EIO", "ENOSPC"}},
      {"fsync", {"EIO", "ENOSPC"}},
      {"fdatasync", {"EIO", "ENOSPC"}},
      {"ftruncate", {"EIO", "ENOSPC"}},
      {"unlink", {"EIO"}},
      {"rename", {"EIO", "ENOSPC"}},
  };
  std::vector<std::string> actions = {"SIGKILL"};
  if (auto it = kFaults.find(syscall); it != kFaults.end()) {
    actions.insert(actions.end(), it->second.begin(), it->second.end());
  }
  return actions;
}

bool Shown(const std::string& output, const std::string& text) {
  return output.find(text) != std::string::npos;
}

// Today on the machine's own clock, which no libfaketime in this process can move: the
// system call itself, not the C library's functions that libfaketime replaces.
std::string MachineToday() {
  timespec now{};
  syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char date[16];
  std::strftime(date, sizeof date, "%m-%d-%y", &local);
  return date;
}

// Runs every trial of the scenario; gives the failures, and counts the trials per action.
std::vector<std::string> RunTrials(const Scenario& s, std::map<std::string, int>* counts) {
  const std::string today = MachineToday();
  const int16_t today_number = DateToDayNumber(today);
  auto board = [&] { return Board(s, today, today_number); };

  Board all = board();
  all.Log(s.faulted);
  std::vector<std::pair<std::string, int>> calls = SystemCalls(all);  // runs the faulted call
  all.Log(s.next);
  all.Run();
  const Files with_call = all.Written();
  Board without = board();
  without.Log(s.faulted);
  without.Log(s.next);
  without.Run();
  const Files without_call = without.Written();

  std::vector<Trial> trials;
  for (const auto& [name, count] : calls) {
    if (name == "exit_group" || name == "execve") continue;
    for (int when = 1; when <= count; ++when) {
      for (const std::string& action : Actions(name)) trials.push_back({name, when, action});
    }
  }
  std::vector<std::string> failures;
  std::mutex mutex;
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < trials.size();) {
      const Trial& t = trials[i];
      const std::string what = t.action == "SIGKILL" ? "signal=SIGKILL" : "error=" + t.action;
      Board b = board();
      b.Log(s.faulted);
      const std::string output =
          b.Run({"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + t.syscall, "-e",
                 "inject=" + t.syscall + ":" + what + ":when=" + std::to_string(t.when)});
      b.Log(s.next);
      b.Run();
      const Files after = b.Written();
      const bool excused = t.action == "SIGKILL" || Shown(output, "ERROR") ||
                           Shown(output, "Error :") || !Shown(output, "Writing   CALL Data");
      std::lock_guard<std::mutex> lock(mutex);
      ++(*counts)[t.action];
      if (after == with_call || (excused && after == without_call)) continue;
      std::string files;
      for (const auto& [name, bytes] : after)
        files += " " + name + "(" + std::to_string(bytes.size()) + ")";
      failures.push_back(s.name + ": " + t.syscall + " #" + std::to_string(t.when) + " " +
                         t.action + " left" + files + "; the faulted run showed:\n" + output);
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < TestWorkers(); ++i) workers.emplace_back(work);
  for (std::thread& w : workers) w.join();
  if (MachineToday() != today) return RunTrials(s, counts = &(*counts = {}));
  return failures;
}

std::vector<CallRecord> Callers(int n) {
  std::vector<CallRecord> records;
  for (int i = 1; i <= n; ++i) {
    CallRecord r = MakeRecord("CALLER " + std::to_string(i), 3600 + 60 * i);
    r.Minutes = static_cast<int16_t>(i);
    records.push_back(r);
  }
  return records;
}

TEST(FaultInjectionTest, EverySystemCallFailedOrKilledOnTheRealClockLosesNothing) {
  if (!PathExists(kStrace)) GTEST_SKIP() << "strace is not installed";
  const Scenario scenarios[] = {
      {"an append",
       Callers(2),
       0,
       "10",
       {"14:05", "JOHN SMITH", {"Minutes Used  25"}},
       {"14:20", "CALLER 1", {"Page"}}},
      {"a merge",
       Callers(3),
       0,
       "10",
       {"14:05", "CALLER 2", {"Minutes Used  25"}},
       {"14:20", "MARY JONES", {}}},
      {"a day rollover",
       Callers(3),
       3,
       "10",
       {"14:05", "JOHN SMITH", {"Minutes Used  25"}},
       {"14:20", "MARY JONES", {}}},
      {"every caller listed",
       Callers(40),
       0,
       "0",
       {"14:05", "JOHN SMITH", {}},
       {"14:20", "CALLER 7", {"Message Left"}}},
      // The TCAN file and the header are read in blocks of 64 KiB: two blocks each.
      {"a listed caller, with a header",
       Callers(3),
       0,
       "10",
       {"14:05", "TWIT USER", {"Minutes Used  25"}},
       {"14:20", "JOHN SMITH", {}},
       std::string(70000, ' ') + "\r\nTWIT USER\r\n",
       "@X0EWelcome\r\n" + std::string(70000, '-') + "\r\n"},
      {"a caller not listed, with a header",
       Callers(3),
       0,
       "10",
       {"14:05", "JOHN SMITH", {"Minutes Used  25"}},
       {"14:20", "MARY JONES", {}},
       std::string(70000, ' ') + "\r\nTWIT USER\r\n",
       "@X0EWelcome\r\n" + std::string(70000, '-') + "\r\n"},
  };
  for (const Scenario& s : scenarios) {
    std::map<std::string, int> counts;
    for (const std::string& failure : RunTrials(s, &counts)) ADD_FAILURE() << failure;
    std::string summary;
    int total = 0;
    for (const auto& [action, n] : counts) {
      summary += " " + action + " " + std::to_string(n);
      total += n;
    }
    std::printf("%s: %d trials (%s)\n", s.name.c_str(), total, summary.c_str() + 1);
  }
}

// The output with the board's folder named FOLDER, so that boards' outputs compare.
std::string WithoutFolder(std::string output, const Board& board) {
  std::string folder = board.File("");
  folder.pop_back();  // its "/"
  for (size_t at; (at = output.find(folder)) != std::string::npos;) {
    output.replace(at, folder.size(), "FOLDER");
  }
  return output;
}

// Every system call on the configuration file and on the caller log failed in turn, one at a
// time, in a run and in --check: a failure there is never taken for a board without a call.
// The run either says so (ERROR 4 or ERROR 5 for the log, ERROR 7 for the configuration,
// nothing written) or leaves what the clean run leaves. The check either names the failure
// with the system's reason or says what it says without the fault.
TEST(FaultInjectionTest, EveryCallOnTheConfigurationAndTheCallerLogFailedOnTheRealClockIsTold) {
  if (!PathExists(kStrace)) GTEST_SKIP() << "strace is not installed";
  const Scenario s = {"an append", Callers(2), 0, "10", {"14:05", "JOHN SMITH", {}}, {}};
  const std::string today = MachineToday();
  const int16_t today_number = DateToDayNumber(today);
  struct Target {
    std::string file;
    std::vector<std::string> said;  // what the check may say of it failing
  } targets[] = {
      {"TROVEX.CFG",
       {"the configuration file cannot be read (Input/output error)",
        "the configuration file TROVEX.CFG cannot be looked at",
        // the run's own read of it, dry
        "TROVEX.CFG: reading it fails: Input/output error"}},
      {"CALLER",
       {"the caller log cannot be read (Input/output error)",
        "CALLER: reading it fails: Input/output error",
        // a look at it failed, not a read
        "CALLER: cannot be looked at", "CALLER: 256 bytes, NOT readable"}},
  };
  const std::vector<std::string> kCheck = {"--check", "TROVEX.CFG"};
  int trials = 0;
  for (const Target& target : targets) {
    for (bool check : {false, true}) {
      const std::vector<std::string> arguments = check ? kCheck : std::vector<std::string>{"TROVEX.CFG"};
      Board clean(s, today, today_number);
      clean.Log(s.faulted);
      const std::string path = clean.File(target.file);
      const auto calls = SystemCalls(clean, path, arguments);
      ASSERT_FALSE(calls.empty()) << target.file;
      Board again(s, today, today_number);
      again.Log(s.faulted);
      const std::string clean_output = WithoutFolder(again.Run({}, arguments), again);
      const Files clean_files = again.Written();
      for (const auto& [name, count] : calls) {
        if (name == "close") continue;
        for (int when = 1; when <= count; ++when) {
          ++trials;
          const std::string what = target.file + " " + name + " #" + std::to_string(when) +
                                   (check ? " in --check" : " in a run");
          Board b(s, today, today_number);
          b.Log(s.faulted);
          const Files before = b.Written();
          std::string output =
              b.Run({"-f", "-qq", "-o", "/dev/null", "-P", b.File(target.file), "-e",
                     "inject=" + name + ":error=EIO:when=" + std::to_string(when)},
                    arguments);
          const Files after = b.Written();
          if (check) {
            output = WithoutFolder(output, b);
            EXPECT_TRUE(std::any_of(target.said.begin(), target.said.end(),
                                    [&](const std::string& said) { return Shown(output, said); }) ||
                        output == clean_output)
                << what << ":\n" << output;
          } else if (target.file == "CALLER") {
            EXPECT_TRUE(after == clean_files ||
                        (after == before && (Shown(output, "ERROR 5: Error Reading CALLER Log") ||
                                           Shown(output, "ERROR 4: Error Opening CALLER Log"))))
                << what << ":\n" << output;
            if (after == before) {
              const std::string logged = ReadFile(b.File(kFailureLogName));
              EXPECT_TRUE(logged.find("\tERROR 5: Error Reading CALLER Log\t") != std::string::npos ||
                          logged.find("\tERROR 4: Error Opening CALLER Log\t") != std::string::npos)
                  << what << ":\n" << logged;
              EXPECT_EQ(logged.find("\r\n"), logged.size() - 2) << what << ":\n" << logged;
            }
          } else {
            EXPECT_TRUE(after == clean_files ||
                        (after == before && Shown(output, "ERROR 7: Error Reading Config File")))
                << what << ":\n" << output;
          }
        }
      }
    }
  }
  std::printf("%d trials\n", trials);
}

}  // namespace
}  // namespace trovex::testing

// The multi-node soak, run by hand: ten nodes (0 to 9) share one work directory and one
// bulletin through several days of calls, each node starting trovex after each of its calls
// as a host does, while a killer sends SIGKILL to runs at random moments. The date moves while
// calls are in flight: each new day begins with every node at once, some with a call that
// began before midnight and ended after it, some with a run whose clock still says the day
// before, some starting trovex again for their last call of the day before, with no new call.
//
//   soak TROVEX_BINARY [days, default 4] [calls per node and day, default 100] [seed]
//
// Invariants, checked at the end on every export as the history reads it (exit code 1 when
// one fails):
//   - every call whose run ended normally is in its day's export exactly once; a call across
//     midnight is in its day's export or the next day's, once;
//   - no call whose run showed ERROR 1 is in one; a killed run's call is in one at most once;
//   - no export holds a call of another day, and a run started again for a call already
//     recorded records nothing;
//   - every totals line is the sum of its block's record lines, every line parses;
//   - the bulletin is whole once no node holds it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "calldb/day_number.h"
#include "history/export_history.h"
#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex {
namespace {

using testing::LoggedCall;
using testing::ReadFile;
using testing::WriteFile;

constexpr int kNodes = 10;
constexpr int kCallers = 60;  // names that come back during a day

struct Outcome {
  int day;  // the call's date
  std::string name;
  enum { kRecorded, kReported, kKilled, kOther } kind;
  bool late = false;   // dated before the day its run began in: its day's export or the next's
  bool again = false;  // a run started again for a call recorded already
};

class Soak {
 public:
  Soak(std::string trovex, int days, int calls, unsigned seed)
      : trovex_(std::filesystem::absolute(trovex)), days_(days), calls_(calls), seed_(seed) {
    for (int node = 0; node < kNodes; ++node) {
      WriteFile(Path("CALLER" + std::to_string(node)), testing::LogPreamble());
      testing::WriteConfig(Path("NODE" + std::to_string(node) + ".CFG"),
                           {.caller_log = Path("CALLER" + std::to_string(node)),
                            .bulletin = Path("BULLETIN"),
                            .work_directory = dir_.path()});
    }
  }

  int Run() {
    std::thread killer([this] { Kill(); });
    // One more day at the end, whose first calls export the last day.
    for (int day = 0; day <= days_; ++day) {
      std::vector<std::thread> nodes;
      const int calls = day == days_ ? 1 : calls_;
      for (int node = 0; node < kNodes; ++node) {
        nodes.emplace_back([this, day, node, calls] { Node(day, node, calls); });
      }
      for (std::thread& t : nodes) t.join();
    }
    done_ = true;
    killer.join();
    return Check();
  }

 private:
  std::string Path(const std::string& name) const { return dir_.File(name); }

  // 01-01-27 onwards, two-digit years as the stored days count them.
  static std::string Date(int day, bool long_year) {
    char text[32];
    std::snprintf(text, sizeof text, long_year ? "2027-01-%02d" : "01-%02d-27", day % 31 + 1);
    return text;
  }

  void Node(int day, int node, int calls) {
    std::mt19937 random(seed_ * 1000 + day * kNodes + node);
    // The last round only exports the day before it.
    if (day > 0 && day < days_) Midnight(day, node);
    for (int call = 0; call < calls; ++call) {
      // Every call of the day has its own minute on its node, so a merge never meets a
      // duplicate; names come back across nodes and calls. The last call of a node that will
      // start trovex again after midnight has a name of its own, so that its record keeps its
      // login time and a second recording of it is known as such.
      const int minute = 1 + call * kNodes + node;
      char time[8];
      std::snprintf(time, sizeof time, "%02d:%02d", minute / 60 % 24, minute % 60);
      const std::string name = node % 3 == 1 && call == calls - 1
                                   ? "LAST " + std::to_string(node) + "-" + std::to_string(day)
                                   : "CALLER " + std::to_string(random() % kCallers);
      Call(node, day, time, name, Date(day, true) + " " + time + ":30", false);
    }
  }

  // The node's run as the day begins, at once with the other nodes' first calls of the day.
  void Midnight(int day, int node) {
    const std::string name = "LATE " + std::to_string(node) + "-" + std::to_string(day - 1);
    const std::string login = "23:5" + std::to_string(node);
    char after_midnight[32];
    std::snprintf(after_midnight, sizeof after_midnight, "%s 00:00:%02d", Date(day, true).c_str(),
                  node * 5);
    switch (node % 3) {
      case 0:  // a call that began before midnight and ended after it
        Call(node, day - 1, login, name, after_midnight, true);
        break;
      case 1: {  // the batch file starting trovex again, with no new call
        std::unique_lock<std::mutex> lock(mutex_);
        const auto last = last_.find(node);
        if (last == last_.end() || last->second.kind != Outcome::kRecorded) return;
        Outcome again = last->second;
        lock.unlock();
        again.kind = Start(node, after_midnight);
        again.again = true;
        lock.lock();
        outcomes_.push_back(again);
        break;
      }
      case 2:  // a run that read its clock just before midnight
        Call(node, day - 1, login, name, Date(day - 1, true) + " 23:59:59", true);
        break;
    }
  }

  // Logs the call on the node, as the host does, and starts trovex for it.
  void Call(int node, int day, const std::string& time, const std::string& name,
            const std::string& when, bool late) {
    const std::string log = Path("CALLER" + std::to_string(node));
    WriteFile(log, ReadFile(log) + LoggedCall(Date(day, false), time, node, name,
                                              {testing::EventLine("Minutes Used  3")}));
    Outcome outcome{day, name, Start(node, when), late};
    std::lock_guard<std::mutex> lock(mutex_);
    outcomes_.push_back(outcome);
    last_[node] = outcome;
  }

  // Runs trovex for the node with its output on a pipe; the node entry is in its own
  // environment, where it is found when the parent's has none.
  decltype(Outcome::kind) Start(int node, const std::string& when) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return Outcome::kOther;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
    const std::string cfg = "NODE" + std::to_string(node) + ".CFG";
    std::vector<std::string> env = {"PCBNODE=" + std::to_string(node), "PATH=/usr/bin:/bin"};
    for (const std::string& e : testing::FakeTimeEntries(when)) env.push_back(e);
    std::vector<char*> argv = {trovex_.data(), const_cast<char*>(cfg.c_str()), nullptr};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, trovex_.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      return Outcome::kOther;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_.insert(pid);
    }
    std::string output;
    char buf[4096];
    for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;) output.append(buf, got);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_.erase(pid);
    }
    // A killed run leaves nothing of libfaketime's: it only used the soak's shared pair.
    if (WIFSIGNALED(status)) return Outcome::kKilled;
    if (output.find("ERROR 1") != std::string::npos) return Outcome::kReported;
    if (output.find("Writing   CALL Data") != std::string::npos &&
        output.find("DUPLICATE") == std::string::npos) {
      return Outcome::kRecorded;
    }
    return Outcome::kOther;
  }

  void Kill() {
    std::mt19937 random(seed_);
    while (!done_) {
      std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 20000));
      std::lock_guard<std::mutex> lock(mutex_);
      if (running_.empty() || random() % 4 != 0) continue;
      auto it = running_.begin();
      std::advance(it, random() % running_.size());
      if (kill(*it, SIGKILL) == 0) ++kills_;
    }
  }

  // Every export as the history reads it: per day its summary, per caller its calls.
  struct Exported {
    DaySummary summary;
    std::map<std::string, CallerTotals> callers;
    int64_t skipped_lines = 0;
    int blocks = 0;
  };

  Exported ReadExport(int day) const {
    Exported exported;
    const std::string file = Path(Date(day, false) + ".CDF");
    const std::string text = std::filesystem::exists(file) ? ReadFile(file) : "";
    AddExport(text, &exported.summary, &exported.callers, &exported.skipped_lines);
    for (size_t at = 0; (at = text.find("\"TOTALS FOR ", at)) != std::string::npos; ++at) {
      ++exported.blocks;
    }
    return exported;
  }

  int Check() {
    int failures = 0, calls_lost = 0, calls_doubled = 0, strays = 0, recorded_again = 0;
    int recorded = 0, reported = 0, killed_calls = 0, late = 0;
    // The fewest and the most calls of a name each export may hold: "day|name" for the
    // calls of a day, "late|day|name" for the calls across its midnight.
    std::map<std::string, std::pair<int, int>> expected;
    for (const Outcome& o : outcomes_) {
      if (o.again) {
        if (o.kind == Outcome::kRecorded) ++recorded_again, ++failures;
        continue;
      }
      const std::string key = (o.late ? "late|" : "") + std::to_string(o.day) + "|" + o.name;
      if (o.kind == Outcome::kRecorded) ++expected[key].first, ++expected[key].second, ++recorded;
      if (o.kind == Outcome::kKilled) ++expected[key].second, ++killed_calls;
      if (o.kind == Outcome::kReported) ++reported;
      late += o.late;
    }
    std::vector<Exported> exports;
    for (int day = 0; day < days_; ++day) exports.push_back(ReadExport(day));
    auto held = [&](int day, const std::string& name) -> int64_t {
      if (day >= days_) return 0;
      const auto it = exports[day].callers.find(name);
      return it == exports[day].callers.end() ? 0 : it->second.calls;
    };
    for (const auto& [key, range] : expected) {
      const bool is_late = key.starts_with("late|");
      const std::string rest = is_late ? key.substr(5) : key;
      const int day = std::stoi(rest);
      if (day >= days_) continue;  // the last round's calls, which stay in the database
      const std::string name = rest.substr(rest.find('|') + 1);
      const int64_t calls = held(day, name) + (is_late ? held(day + 1, name) : 0);
      if (calls < range.first || calls > range.second) {
        std::printf("%s: %lld call(s) exported, %d to %d expected\n", key.c_str(),
                    static_cast<long long>(calls), range.first, range.second);
      }
      if (calls < range.first) calls_lost += range.first - calls, ++failures;
      if (calls > range.second) calls_doubled += calls - range.second, ++failures;
    }
    for (int day = 0; day < days_; ++day) {
      const Exported& e = exports[day];
      for (const auto& [name, totals] : e.callers) {
        const std::string of_day = std::to_string(day) + "|" + name;
        if (!expected.count(of_day) && !expected.count("late|" + of_day) &&
            !expected.count("late|" + std::to_string(day - 1) + "|" + name)) {
          strays += totals.calls, ++failures;
        }
      }
      if (e.summary.disagrees || e.skipped_lines > 0) ++failures;
      std::printf("day %s: %d block(s), %lld calls exported%s%s\n", Date(day, false).c_str(),
                  e.blocks, static_cast<long long>(e.summary.calls),
                  e.summary.disagrees ? ", a totals line DISAGREES" : "",
                  e.skipped_lines > 0 ? ", lines that do not parse" : "");
    }
    const std::string bulletin = ReadFile(Path("BULLETIN"));
    const bool whole =
        bulletin.size() > 19 && bulletin.substr(bulletin.size() - 19) == "@X0ETROVEX v 1.04\r\n";
    if (!whole) ++failures;
    std::printf(
        "nodes %d, calls %zu (%d across midnight), days %d, kills %d; calls recorded %d, "
        "reported %d, killed %d; calls lost %d, counted twice %d, in another day's export %d, "
        "recorded again %d; bulletin %s\n",
        kNodes, outcomes_.size(), late, days_, kills_.load(), recorded, reported, killed_calls,
        calls_lost, calls_doubled, strays, recorded_again, whole ? "whole" : "CUT");
    return failures == 0 ? 0 : 1;
  }

  std::string trovex_;
  int days_, calls_;
  unsigned seed_;
  testing::TempDir dir_;
  std::mutex mutex_;
  std::set<pid_t> running_;
  std::vector<Outcome> outcomes_;
  std::map<int, Outcome> last_;  // each node's last call
  std::atomic<bool> done_{false};
  std::atomic<int> kills_{0};
};

}  // namespace
}  // namespace trovex

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: soak TROVEX_BINARY [days] [calls per node and day] [seed]\n");
    return 2;
  }
  const int days = std::clamp(argc > 2 ? std::stoi(argv[2]) : 4, 1, 30);  // in January
  const int calls = argc > 3 ? std::stoi(argv[3]) : 100;
  const unsigned seed = argc > 4 ? std::stoul(argv[4]) : 1;
  return trovex::Soak(argv[1], days, calls, seed).Run();
}

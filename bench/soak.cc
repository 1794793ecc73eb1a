// The multi-node soak, run by hand: ten nodes (0 to 9) share one work directory and one
// bulletin through several days of calls, each node starting trovex after each of its calls
// as a host does, while a killer sends SIGKILL to runs at random moments. Days change with all
// nodes starting the new day's first calls at once.
//
//   soak TROVEX_BINARY [days, default 4] [calls per node and day, default 100] [seed]
//
// Invariants, checked at the end (exit code 1 when one fails):
//   - every call whose run ended normally is in its day's export exactly once;
//   - no call whose run showed ERROR 1 is in it; a killed run's call is in it at most once;
//   - every day is exported exactly once, its totals line the sum of its record lines;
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
  int day;
  std::string name;
  enum { kRecorded, kReported, kKilled, kOther } kind;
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
    for (int call = 0; call < calls; ++call) {
      // Every call of the day has its own minute on its node, so a merge never meets a
      // duplicate; names come back across nodes and calls.
      const int minute = 1 + call * kNodes + node;
      char time[8];
      std::snprintf(time, sizeof time, "%02d:%02d", minute / 60 % 24, minute % 60);
      const std::string name = "CALLER " + std::to_string(random() % kCallers);
      const std::string log = Path("CALLER" + std::to_string(node));
      WriteFile(log, ReadFile(log) + LoggedCall(Date(day, false), time, node, name,
                                                {testing::EventLine("Minutes Used  3")}));
      Outcome outcome{day, name, Start(node, Date(day, true) + " " + time + ":30")};
      std::lock_guard<std::mutex> lock(mutex_);
      outcomes_.push_back(outcome);
    }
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

  int Check() {
    int failures = 0;
    int days_exported_twice = 0, calls_lost = 0, calls_doubled = 0;
    std::map<std::string, int> counts;  // "day|name" -> kRecorded, and the killed ones
    std::map<std::string, int> killed;
    int recorded = 0, reported = 0, killed_calls = 0;
    for (const Outcome& o : outcomes_) {
      const std::string key = std::to_string(o.day) + "|" + o.name;
      if (o.kind == Outcome::kRecorded) ++counts[key], ++recorded;
      if (o.kind == Outcome::kKilled) ++killed[key], ++killed_calls;
      if (o.kind == Outcome::kReported) ++reported;
    }
    for (int day = 0; day < days_; ++day) {
      // Each day is exported at the next day's first call, under that day's date.
      const std::string file = Path(Date(day, false) + ".CDF");
      const std::string text = std::filesystem::exists(file) ? ReadFile(file) : "";
      size_t totals = 0;
      int sum = 0, total_calls = -1;
      std::map<std::string, int> exported;
      for (size_t start = 0, end; start < text.size(); start = end + 2) {
        end = text.find("\r\n", start);
        const std::string line = text.substr(start, end - start);
        const size_t comma = line.find(',');
        if (line.rfind("\"TOTALS FOR", 0) == 0) {
          ++totals;
          total_calls = std::stoi(line.substr(comma + 1));
          continue;
        }
        const int calls = std::stoi(line.substr(comma + 1));
        exported[line.substr(1, comma - 2)] += calls;
        sum += calls;
      }
      if (totals != 1) ++days_exported_twice, ++failures;
      if (total_calls != sum) ++failures;
      for (int c = 0; c < kCallers; ++c) {
        const std::string name = "CALLER " + std::to_string(c);
        const std::string key = std::to_string(day) + "|" + name;
        const int low = counts[key], high = counts[key] + killed[key];
        if (exported[name] < low) calls_lost += low - exported[name], ++failures;
        if (exported[name] > high) calls_doubled += exported[name] - high, ++failures;
      }
      std::printf("day %s: %zu totals line(s), %d calls exported\n", Date(day, false).c_str(),
                  totals, sum);
    }
    const std::string bulletin = ReadFile(Path("BULLETIN"));
    const bool whole =
        bulletin.size() > 19 && bulletin.substr(bulletin.size() - 19) == "@X0ETROVEX v 1.04\r\n";
    if (!whole) ++failures;
    std::printf(
        "nodes %d, calls %zu, days %d, kills %d; calls recorded %d, reported %d, killed %d; "
        "calls lost %d, calls counted twice %d, days exported twice %d; bulletin %s\n",
        kNodes, outcomes_.size(), days_, kills_.load(), recorded, reported, killed_calls,
        calls_lost, calls_doubled, days_exported_twice, whole ? "whole" : "CUT");
    return failures == 0 ? 0 : 1;
  }

  std::string trovex_;
  int days_, calls_;
  unsigned seed_;
  testing::TempDir dir_;
  std::mutex mutex_;
  std::set<pid_t> running_;
  std::vector<Outcome> outcomes_;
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

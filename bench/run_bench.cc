// Whole runs of the trovex binary as the host starts it, one call recorded per run:
//   - caller logs of 1 KB, 100 MB and 4 GB (sparse), to show that the cost follows the last
//     call and not the log;
//   - a call database of 10 and of 32,767 records with every caller listed in the bulletin.
// Gives the mean wall time per run, its ratio to the smallest case, and the peak memory.
//
//   run_bench TROVEX_BINARY [scratch directory, default /tmp]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "calldb/day_number.h"
#include "tests/fixtures.h"

extern char** environ;

namespace trovex {
namespace {

using testing::LoggedCall;
using testing::WriteFile;

struct Figures {
  double milliseconds;
  long peak_kib;
};

class Board {
 public:
  Board(const std::string& scratch, const std::string& name) : dir_(scratch + "/" + name) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    testing::WriteConfig(dir_ + "/TROVEX.CFG", {.caller_log = dir_ + "/CALLER",
                                                .bulletin = dir_ + "/BULLETIN",
                                                .work_directory = dir_,
                                                .callers_to_list = "0"});
  }
  ~Board() { std::filesystem::remove_all(dir_); }

  // A log of about `bytes` bytes: a preamble, a hole the host's earlier days stand for
  // (a sparse file, reading as lines of NUL bytes), then the calls appended by Run.
  void Log(int64_t bytes) {
    WriteFile(Path("CALLER"), testing::LogPreamble());
    truncate(Path("CALLER").c_str(), bytes / 64 * 64);
  }
  void Database(int records) {
    const int16_t today = DateToDayNumber(TodayShortDate(SystemClock()));
    std::vector<CallRecord> all;
    for (int i = 1; i <= records; ++i) {
      all.push_back(testing::MakeRecord("CALLER " + std::to_string(i), 60 * (i % 1440), 1, today));
    }
    WriteFile(Path("QUILMA.DB"), testing::RecordsFile(all));
  }
  // Appends a new call (a returning caller, at a new minute) and runs trovex on it.
  Figures Run(const std::string& trovex, int call) {
    {
      FILE* log = std::fopen(Path("CALLER").c_str(), "ab");
      char time[16];
      std::snprintf(time, sizeof time, "%02d:%02d", call / 60 % 24, call % 60);
      std::string lines = LoggedCall(TodayShortDate(SystemClock()), time, 0, "CALLER 1",
                                     {testing::EventLine("Minutes Used  5")});
      std::fwrite(lines.data(), 1, lines.size(), log);
      std::fclose(log);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string config = Path("TROVEX.CFG");
    char* argv[] = {const_cast<char*>(trovex.c_str()), config.data(), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, trovex.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
    int status;
    rusage usage;
    wait4(pid, &status, 0, &usage);
    auto elapsed = std::chrono::steady_clock::now() - start;
    posix_spawn_file_actions_destroy(&actions);
    return {std::chrono::duration<double, std::milli>(elapsed).count(), usage.ru_maxrss};
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

Figures Mean(Board& board, const std::string& trovex, int runs) {
  board.Run(trovex, 0);  // warm the page cache
  Figures total{0, 0};
  for (int i = 1; i <= runs; ++i) {
    Figures f = board.Run(trovex, i);
    total.milliseconds += f.milliseconds;
    total.peak_kib = std::max(total.peak_kib, f.peak_kib);
  }
  total.milliseconds /= runs;
  return total;
}

}  // namespace
}  // namespace trovex

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: run_bench TROVEX_BINARY [SCRATCH_DIR]\n");
    return 2;
  }
  const std::string trovex = argv[1];
  const std::string scratch = argc > 2 ? argv[2] : "/tmp";
  const int runs = 50;
  std::printf("%-40s  %10s  %6s  %9s\n", "case", "ms per run", "ratio", "peak KiB");
  double base = 0;
  auto report = [&](const char* name, trovex::Figures f) {
    if (base == 0) base = f.milliseconds;
    std::printf("%-40s  %10.3f  %6.2f  %9ld\n", name, f.milliseconds, f.milliseconds / base,
                f.peak_kib);
  };
  struct LogCase {
    const char* name;
    int64_t bytes;
  } logs[] = {{"caller log 1 KB, 10 records", 1024},
              {"caller log 100 MB, 10 records", int64_t{100} << 20},
              {"caller log 4 GB (sparse), 10 records", int64_t{4} << 30}};
  for (const auto& c : logs) {
    trovex::Board board(scratch, "trovex-bench-log");
    board.Log(c.bytes);
    board.Database(10);
    report(c.name, trovex::Mean(board, trovex, runs));
  }
  trovex::Board board(scratch, "trovex-bench-db");
  board.Log(1024);
  board.Database(32767);
  report("caller log 1 KB, 32767 records, ListAll", trovex::Mean(board, trovex, runs));
}

// Running the real trovex binary as the host does: as the child of a parent process whose
// environment holds (or lacks) the node entry, with its output on a pipe or on a real
// terminal emulator (tmux), optionally under a clock set with faketime.
#ifndef TROVEX_TESTS_HARNESS_H_
#define TROVEX_TESTS_HARNESS_H_

#include <optional>
#include <string>
#include <vector>

#include "tests/fixtures.h"

namespace trovex::testing {

struct HostRun {
  std::string dir{};                      // the working directory
  std::vector<std::string> args{};        // trovex's arguments
  std::vector<std::string> parent_env{};  // the parent's environment block, in order
  std::vector<std::string> child_set{};   // added to the program's own environment only
  std::vector<std::string> child_unset{};
  // The program's clock (see FakeTimeEntries): the fixture day unless the test names another
  // moment, or kRealClock.
  std::optional<std::string> fake_time = kFixtureDay.At("14:30");
  std::string program{};  // the program the host starts; "" for trovex
  bool discard_stderr = false;
};

// For a test whose name says it runs on the machine's own clock.
inline constexpr std::nullopt_t kRealClock = std::nullopt;

// The entries that set the clock of a program to `when` ("2026-12-22 14:30:00") by
// preloading libfaketime (never through the faketime wrapper, which fails on a stale
// semaphore of its process id). Left alone, libfaketime makes a semaphore and a
// shared-memory segment in /dev/shm for each process, which only a normal end removes: a
// killed or exec'd process leaves them behind. So every clock set here shares one pair,
// made for this test process under the suite's name and a random tag, and removed when it
// ends (FAKETIME_SHARED): a pair of the suite's name left in /dev/shm is one of its leaks.
std::vector<std::string> FakeTimeEntries(const std::string& when);

// The parent environment of a node: PCBNODE (unless node is empty), PATH and a UTF-8 locale.
// Nothing of this test process's own: a clock the test command moved with libfaketime stays
// with the test process, and a program on kRealClock runs on the machine's own.
std::vector<std::string> NodeEnvironment(const std::string& node);

// The same, for a program run under a tracer, where LeakSanitizer cannot work and would fail
// a sanitizer build's run.
std::vector<std::string> TracedNodeEnvironment(const std::string& node);

struct PlainRun {
  int exit_code;
  std::string output;
};
// Standard output is a pipe.
PlainRun RunPlain(const HostRun& run);

// Standard output is a pseudo-terminal in raw mode: the bytes exactly as the program wrote
// them to a terminal, escape sequences and all.
PlainRun RunOnPseudoTerminal(const HostRun& run);

// What an 80 by 25 terminal shows after the run.
struct Screen {
  int exit_code = -1;
  std::vector<std::string> rows;          // UTF-8, trailing blanks removed; rows[0] is row 1
  std::vector<std::vector<int>> colours;  // foreground SGR code of each cell (0: default)
  int cursor_row = 0, cursor_column = 0;  // from 1

  std::string Row(int row) const { return rows.at(row - 1); }
  int Colour(int row, int column) const;
  // The rows (from 1) that show anything.
  std::vector<int> RowsShown() const;
};
Screen RunInTerminal(const HostRun& run);

// The installation's files (fixtures.h), and how the host starts trovex on them.
class Installation : public InstallationFiles {
 public:
  HostRun Run(const std::string& node,
              const std::optional<std::string>& fake_time = kFixtureDay.At("14:30")) const;
};

// SGR foreground codes of the status screen's attributes.
constexpr int kSgrYellow = 93, kSgrBrightWhite = 97, kSgrLightGreen = 92, kSgrLightRed = 91;

}  // namespace trovex::testing

#endif  // TROVEX_TESTS_HARNESS_H_

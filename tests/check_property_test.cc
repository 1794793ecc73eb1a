// --check against the run on random boards: whatever a board holds, the check's verdict is
// the run's ending, and the text the check says the run shows is the text the run shows.
// In-process, on real files: the check, then the run on the same board.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/check.h"
#include "app/run_driver.h"
#include "tests/fixtures.h"

namespace trovex::testing {
namespace {

// Draws 400 random boards from one seeded generator and puts each first to the check, then to the
// run. Board lays the files out; the test then compares the check's verdict and report with the
// run's ending and last shown text. The check must go first, since the run writes to the board,
// and a snapshot on either side of it proves that it changed nothing. That snapshot holds each
// entry's mode, owner and group, taken by lstat so that a link stands for itself, and the bytes of
// readable regular files only, so that no pipe is opened.
std::map<std::string, std::string> Everything(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat st;
    lstat(entry.path().c_str(), &st);
    std::string& what = files[entry.path()];
    what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
           std::to_string(st.st_gid);
    if (S_ISREG(st.st_mode) && access(entry.path().c_str(), R_OK) == 0) {
      what += " " + ReadFile(entry.path());
    }
  }
  return files;
}

// Gives this user back every right on the board, so that it can be removed.
void Unlock(const std::string& dir) {
  chmod(dir.c_str(), 0755);
  // The walk enters a folder only when it moves on from that folder's entry, so the chmod below
  // has opened it by then. Links are passed over because chmod follows them; a target on the board
  // gets its own turn.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_symlink()) continue;
    chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
  }
}

// One random board: each of its files as a node may find it.
class Board {
 public:
  Board(std::mt19937& random, const InstallationFiles& install) : random_(random), i_(install) {}

  // Lays out the board; gives the node's number.
  int Make() {
    ConfigLines lines{.caller_log = i_.dir.File("CALLER"),
                      .bulletin = i_.dir.File("BULLETIN"),
                      .exclusions = i_.dir.File("TCAN"),
                      .work_directory = i_.dir.path()};
    const std::string work = Pick({0, 0, 0, 1, 2}) == 0 ? i_.dir.path() : i_.dir.File("work");
    lines.work_directory = work;
    if (work != i_.dir.path() && Pick({0, 1})) std::filesystem::create_directory(work);
    // Database goes before Export: when it puts a folder in the database's place,
    // create_directories makes a missing work folder too, and Export then finds it.
    Database(work + "/QUILMA.DB");
    Export(work);
    Exclusions(i_.dir.File("TCAN"));
    lines.header = Header();
    lines.bulletin = Bulletin();
    Log();
    lines.callers_to_list = std::to_string(Pick({0, 1, 10, -1}));
    WriteConfig(i_.dir.File("TROVEX.CFG"), lines);
    // Comes after the files are laid out, since a folder of mode 0555 takes no new ones except
    // from root. On a work folder that was not made, the chmod just fails.
    if (work != i_.dir.path() && Pick({0, 1})) chmod(work.c_str(), 0555);
    return Pick({3, 3, 3, 3, 0, 10, 2});
  }

 private:
  // Repeating a choice weights it: {0, 0, 0, 1} gives 1 one time in four. The list must not be
  // empty, as size() - 1 would wrap around. The generator is shared by all boards, so a draw added
  // or dropped anywhere shifts the later ones.
  int Pick(std::initializer_list<int> choices) {
    return choices.begin()[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(random_)];
  }
  std::string Name() {
    static const char* const kNames[] = {"JOHN SMITH", "ANN", "MARY JONES", "[3] JOHN SMITH"};
    return kNames[Pick({0, 1, 2, 3})];
  }
  void Locked(const std::string& path) {
    if (Pick({0, 0, 0, 1})) chmod(path.c_str(), Pick({0, 0444, 0222}));
  }

  void Database(const std::string& path) {
    switch (Pick({0, 1, 2, 3, 4, 5})) {
      case 0:
        return;  // none yet
      case 1:
        std::filesystem::create_directories(path);
        return;
      default:
        break;
    }
    std::vector<CallRecord> records;
    const int16_t day = Pick({0, 1}) ? kFixtureDay.number : kDayBefore.number;
    for (int n = Pick({0, 1, 2, 3}); n > 0; --n) {
      // Times are seconds of the day: 50700 is 14:05 (14 * 3600 + 5 * 60), 36000 is 10:00 and 3600
      // is 01:00.
      records.push_back(MakeRecord(Name(), Pick({50700, 36000, 3600}), 1, day));
    }
    std::string bytes = RecordsFile(records);
    if (Pick({0, 0, 0, 1})) bytes += "torn";
    // The work folder may not have been made; then there is neither database nor journal.
    if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path())) return;
    WriteFile(path, bytes);
    Locked(path);
    if (Pick({0, 0, 0, 1})) {
      // Half the journals name the same file that Export may lay out for the day before, so the
      // two can meet on one board.
      WriteFile(std::filesystem::path(path).parent_path() / "QUILMA.JNL",
                Pick({0, 1}) ? "garbage" : std::string(kDayBefore.short_date) + ".CDF\r\n0\r\n");
    }
  }

  void Export(const std::string& work) {
    if (!std::filesystem::is_directory(work)) return;
    const std::string path = work + "/" + kDayBefore.short_date + ".CDF";
    switch (Pick({0, 0, 0, 1, 2})) {
      case 1:
        WriteFile(path, "\"OLD\",1\r\n\x1A");
        Locked(path);
        return;
      case 2:
        std::filesystem::create_directory(path);
        return;
      default:
        return;
    }
  }

  void Exclusions(const std::string& path) {
    switch (Pick({0, 1, 2, 3, 4})) {
      case 0:
        return;
      case 1:
        WriteFile(path, "JOHN SMITH\r\n");
        break;
      case 2:
        // A failed ASSERT_EQ leaves only this function, and Make goes on. The pipe skips Locked
        // and keeps mode 0600.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        return;
      default:
        WriteFile(path, "SOMEONE ELSE\r\nTWIT\r\n");
    }
    Locked(path);
  }

  std::string Header() {
    const std::string path = i_.dir.File("HEADER");
    switch (Pick({0, 1, 2, 3})) {
      case 0:
        return "";
      case 1:
        return i_.dir.File("NO-HEADER");
      default:
        WriteFile(path, "Welcome\r\n");
        Locked(path);
        return path;
    }
  }

  std::string Bulletin() {
    const std::string path = i_.dir.File("BULLETIN");
    switch (Pick({0, 1, 2, 3, 4, 5, 6, 7})) {
      case 0:
        return path;  // none yet
      case 1:
        std::filesystem::create_directory(path);
        return path;
      case 2:
        return i_.dir.File("gone/BULLETIN");
      case 3:
        return i_.dir.File("CALLER");
      case 4: {
        std::filesystem::create_directory(i_.dir.File("display"));
        WriteFile(i_.dir.File("display/BULLETIN"), "old\r\n");
        // The link's target is relative to the link's own folder, here the board's. EXPECT_EQ is
        // needed because ASSERT_EQ cannot stand in a function that returns a value. With display
        // at 0555 the old file can still be written in place, but no new one can be made beside
        // it.
        EXPECT_EQ(symlink("display/BULLETIN", path.c_str()), 0);
        if (Pick({0, 1})) chmod(i_.dir.File("display").c_str(), 0555);
        return path;
      }
      case 5: {
        std::filesystem::create_directory(i_.dir.File("shown"));
        WriteFile(i_.dir.File("shown/BULLETIN"), "old\r\n");
        Locked(i_.dir.File("shown/BULLETIN"));
        chmod(i_.dir.File("shown").c_str(), 0555);
        return i_.dir.File("shown/BULLETIN");
      }
      default:
        WriteFile(path, "old\r\n");
        Locked(path);
        return path;
    }
  }

  void Log() {
    // Six draws in eight reach the default, and half of those leave the installation's log as it
    // was. The rest log ANN at 10:00, which can coincide with a record from Database (ANN, 36000,
    // the fixture day).
    switch (Pick({0, 0, 0, 0, 0, 0, 1, 2})) {
      case 1:
        i_.Log(LogPreamble() + SeparatorLine());
        return;
      case 2:
        std::filesystem::remove(i_.dir.File("CALLER"));
        return;
      default:
        if (Pick({0, 1})) {
          i_.Log(LogPreamble() + LoggedCall(kFixtureDay.short_date, "10:00", 3, "ANN"));
        }
    }
  }

  std::mt19937& random_;
  const InstallationFiles& i_;
};

// The text a run showed last: its ending as the host's screen shows it.
std::string LastShown(const RecordingConsole& console) {
  if (!console.lines.empty()) return console.lines.back();
  return console.shown.empty() ? "" : console.shown.back().text;
}

TEST(CheckPropertyTest, OnRandomBoardsTheCheckSaysHowTheRunEnds) {
  std::mt19937 random(20261222);
  std::map<std::string, int> endings;
  for (int n = 0; n < 400; ++n) {
    SCOPED_TRACE("board " + std::to_string(n));
    InstallationFiles install;
    const int node = Board(random, install).Make();
    const auto before = Everything(install.dir.path());
    TestEnv checked;
    checked.environment.parent = {"PCBNODE=" + std::to_string(node)};
    std::string report;
    const int verdict =
        CheckInstallation(checked.env, install.dir.File("TROVEX.CFG"), "", &report);
    // The checks in this loop are EXPECT, not ASSERT, so that a failing board still reaches Unlock
    // before install is destroyed.
    EXPECT_EQ(Everything(install.dir.path()), before) << "the check changed the board";
    TestEnv run;
    run.environment.parent = checked.environment.parent;
    const RunEnding ending = RunTrovex(run.env, install.dir.File("TROVEX.CFG"));
    const std::string shown = LastShown(run.console);
    ++endings[shown];
    // A run that records the call may still meet a danger the check names: exit 3, then.
    const bool danger = report.find("but with a danger: ") != std::string::npos;
    // A run that did not complete calls for 1, whatever dangers the report names; a completed one
    // calls for 3 with a danger and 0 without.
    EXPECT_EQ(verdict, ending.ending != Ending::kCompleted ? 1 : danger ? 3 : 0)
        << shown << "\n" << report;
    if (ending.ending != Ending::kCompleted) {
      EXPECT_NE(report.find("the run shows \"" + shown + "\"\n"), std::string::npos)
          << shown << "\n" << report;
    }
    Unlock(install.dir.path());
  }
  for (const auto& [text, count] : endings) std::printf("%4d boards: %s\n", count, text.c_str());
  // The boards reach every way a run ends without another process.
  EXPECT_GE(endings.size(), 8u) << ::testing::PrintToString(endings);
}

}  // namespace
}  // namespace trovex::testing

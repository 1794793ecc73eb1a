// trovex --check, --help and --version through the real binary.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex::testing {
namespace {

std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // A pipe or a folder a board has in a file's place is named, never read; so is a file
    // this user may not read.
    const bool readable = entry.is_regular_file() && access(entry.path().c_str(), R_OK) == 0;
    files[entry.path().filename()] = readable ? ReadFile(entry.path()) : "(not read)";
  }
  return files;
}

// The installation's configuration with the lines given changed; the others as it has them.
void Configure(const Installation& i, ConfigLines changed) {
  if (changed.caller_log.empty()) changed.caller_log = i.dir.File("CALLER");
  if (changed.bulletin.empty()) changed.bulletin = i.dir.File("BULLETIN");
  if (changed.exclusions.empty()) changed.exclusions = i.dir.File("TCAN");
  if (changed.work_directory.empty()) changed.work_directory = i.dir.path();
  WriteConfig(i.dir.File("TROVEX.CFG"), changed);
}

PlainRun Check(const Installation& install, const std::string& config) {
  HostRun run = install.Run("3");
  run.args = {"--check", config};
  return RunPlain(run);
}

bool Says(const PlainRun& run, const std::string& text) {
  return run.output.find(text) != std::string::npos;
}

TEST(CheckTest, AWorkingBoardWouldRecordTheCallAndNothingIsChanged) {
  Installation install;
  WriteFile(install.dir.File("QUILMA.DB"),
            RecordsFile({MakeRecord("JOHN SMITH", 36000, 1, kFixtureDay.number)}));
  const auto before = Contents(install.dir.path());
  PlainRun run = Check(install, "TROVEX.CFG");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Says(run, "JOHN SMITH")) << run.output;
  EXPECT_TRUE(Says(run, "3, from PCBNODE in trovex's own environment")) << run.output;
  EXPECT_TRUE(Says(run, "would be merged into the caller's record")) << run.output;
  EXPECT_EQ(Contents(install.dir.path()), before);
}

// The traps of a first board set up by hand, each named in the check's output.
TEST(CheckTest, ABrokenBoardIsToldWhatIsWrong) {
  struct Case {
    std::string name;
    std::string config;  // the file's bytes
    std::vector<std::string> said;
    int exit_code = 1;  // 0: a run would still record the call
  } cases[] = {
      {"a missing caller log",
       "1\r\n2\r\nNO-SUCH-LOG\r\nBULLETIN\r\n\r\n\r\n.\r\n8\r\n10\r\n",
       {"NO-SUCH-LOG (in ", "the caller log does not exist"}},
      {"an LF-only configuration",
       "1\n2\nCALLER\nBULLETIN\n\n\n.\n8\n10\n",
       {"the configuration's lines end in LF alone",
        "line 3 (caller log)       (missing: reads as empty)"}},
      {"a separator on the last line only",
       "1\r\n2\r\nLASTLOG\r\nBULLETIN\r\n\r\n\r\n.\r\n8\r\n10\r\n",
       {"no separator line", "a separator on the last line opens no call"}},
      {"a log begun afresh, its separator on line 1",
       "1\r\n2\r\nLINE1LOG\r\nBULLETIN\r\n\r\n\r\n.\r\n8\r\n10\r\n",
       {"JOHN SMITH", "would record the call"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation install;
    const std::string call = SeparatorLine() +
                             FirstLine(kFixtureDay.short_date, "14:05", 3, "JOHN SMITH", "14400") +
                             LogLine("14:30 Off Normally");
    WriteFile(install.dir.File("LINE1LOG"), call);
    WriteFile(install.dir.File("LASTLOG"), call.substr(64) + SeparatorLine());
    WriteFile(install.dir.File("BROKEN.CFG"), c.config);
    const auto before = Contents(install.dir.path());
    PlainRun run = Check(install, "BROKEN.CFG");
    EXPECT_EQ(run.exit_code, c.exit_code);
    for (const std::string& text : c.said) EXPECT_TRUE(Says(run, text)) << run.output;
    EXPECT_EQ(Contents(install.dir.path()), before);
  }
  Installation install;
  PlainRun missing = Check(install, "TROVEX");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_TRUE(Says(missing, "not found, neither in the current folder nor along PATH\n"
                            "    tried, in order:\n"))
      << missing.output;
  // The verdict names what was not found, not a list that does not follow.
  const std::string verdict = missing.output.substr(missing.output.rfind("The run would"));
  EXPECT_NE(verdict.find("is not found, neither in the current folder nor along PATH"),
            std::string::npos)
      << missing.output;
  EXPECT_EQ(verdict.find("tried, in order"), std::string::npos) << missing.output;
  EXPECT_TRUE(Says(missing, "TROVEX.BAT")) << missing.output;
}

// The umask the run would have, and what it means for the files the run creates.
TEST(CheckTest, TheRunsUmaskIsShown) {
  struct Case {
    mode_t mask;
    std::string shown;
    bool problem;
  } cases[] = {
      {077, "0077: the files the run creates get mode 0600", true},
      {022, "0022: the files the run creates get mode 0644", false},
      {002, "0002: the files the run creates get mode 0664", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Installation install;
    const mode_t before = umask(c.mask);
    const PlainRun run = Check(install, "TROVEX.CFG");
    umask(before);
    EXPECT_TRUE(Says(run, "umask                     " + c.shown)) << run.output;
    EXPECT_EQ(Says(run, "with this umask the database and each day's export are this user's"),
              c.problem)
        << run.output;
  }
}

// Files another process holds or cannot be read: the check tells what the run would show.
TEST(CheckTest, AHeldCallerLogOrAnUnreadableTcanFileIsTold) {
  Installation install;
  {
    HeldFile held(install.dir.File("CALLER"), "exclusive", 3000);
    PlainRun run = Check(install, "TROVEX.CFG");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(Says(run, "held by another process just now")) << run.output;
    EXPECT_TRUE(Says(run, "ERROR 4: Error Opening CALLER Log .....")) << run.output;
  }
  // A pipe where the TCAN file should be: there, and no file to read (root reads a file of
  // mode 000 all the same).
  ASSERT_EQ(mkfifo(install.dir.File("TCAN").c_str(), 0600), 0);
  PlainRun run = Check(install, "TROVEX.CFG");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(Says(run, "ERROR 3: Error Reading TCAN File .....")) << run.output;
}

// The check's prediction and the run's ending, on the same board, for every way a run ends:
// the check says "would record" (exit 0) exactly when the run records the call and writes the
// bulletin, and otherwise ends with the run's own text as its last line (exit 1).
TEST(CheckTest, ThePredictionIsTheRunsEnding) {
  struct Case {
    std::string name;
    std::function<void(Installation&, std::vector<std::unique_ptr<HeldFile>>&)> board;
    std::string ending;  // the run's last line
    std::string node = "3";
    bool root_can = true;  // false: root's rights pass the board's trap
  };
  auto today = [](const char* name, int32_t time, int16_t day = kFixtureDay.number) {
    return RecordsFile({MakeRecord(name, time, 1, day)});
  };
  const std::string kWritten = "Writing   BULLETIN ........";
  const Case cases[] = {
      {"a working board", [](auto&, auto&) {}, kWritten},
      {"a merge",
       [&](auto& i, auto&) { WriteFile(i.dir.File("QUILMA.DB"), today("JOHN SMITH", 36000)); },
       kWritten},
      {"a new day",
       [&](auto& i, auto&) {
         WriteFile(i.dir.File("QUILMA.DB"), today("ANN", 36000, kDayBefore.number));
       },
       kWritten},
      {"no call in the log", [](auto& i, auto&) { i.Log(LogPreamble() + SeparatorLine()); },
       "Searching CALLER Log ......"},
      {"a node above 9", [](auto&, auto&) {}, "Error : This version for 9 Nodes only.", "10"},
      {"the caller on the TCAN file",
       [](auto& i, auto&) { WriteFile(i.dir.File("TCAN"), "JOHN SMITH\r\n"); },
       "CALLER JOHN SMITH excluded ...."},
      {"a TCAN file that cannot be read",
       [](auto& i, auto&) { ASSERT_EQ(mkfifo(i.dir.File("TCAN").c_str(), 0600), 0); },
       "ERROR 3: Error Reading TCAN File ....."},
      {"a folder where the TCAN file would be",
       [](auto& i, auto&) { std::filesystem::create_directory(i.dir.File("TCAN")); }, kWritten},
      {"a held caller log",
       [](auto& i, auto& held) {
         held.push_back(std::make_unique<HeldFile>(i.dir.File("CALLER"), "exclusive", 6000));
       },
       "ERROR 4: Error Opening CALLER Log ....."},
      {"a caller log this user cannot read",
       [](auto& i, auto&) {
         std::filesystem::permissions(i.dir.File("CALLER"), std::filesystem::perms::none);
       },
       "ERROR 4: Error Opening CALLER Log .....", "3", false},
      {"the call recorded already",
       [](auto& i, auto&) { ASSERT_EQ(RunPlain(i.Run("3")).exit_code, 0); },
       "DUPLICATE record found - exiting."},
      {"the call, of the day before, exported with it by this run",
       [&](auto& i, auto&) {
         i.Log(LogPreamble() + LoggedCall(kDayBefore.short_date, "14:05", 3, "JOHN SMITH"));
         WriteFile(i.dir.File("QUILMA.DB"), today("JOHN SMITH", 50700, kDayBefore.number));
       },
       "DUPLICATE record found - exiting."},
      {"the call, of the day before, in that day's export",
       [&](auto& i, auto&) {
         i.Log(LogPreamble() + LoggedCall(kDayBefore.short_date, "14:05", 3, "JOHN SMITH"));
         ASSERT_EQ(RunPlain(i.Run("3", kDayBefore.At("14:30"))).exit_code, 0);
         ASSERT_EQ(RunPlain(i.Run("3", kFixtureDay.At("00:01"))).exit_code, 0);  // exports it
       },
       "DUPLICATE record found - exiting."},
      {"a call of the day before, after the new day began",
       [&](auto& i, auto&) {
         i.Log(LogPreamble() + LoggedCall(kDayBefore.short_date, "23:50", 3, "JOHN SMITH"));
         WriteFile(i.dir.File("QUILMA.DB"), today("ANN", 60, kFixtureDay.number));
       },
       kWritten},
      {"a directory named QUILMA.DB",
       [](auto& i, auto&) { std::filesystem::create_directory(i.dir.File("QUILMA.DB")); },
       "Error : Cannot find TROVEX Database."},
      {"a held database",
       [](auto& i, auto& held) {
         WriteFile(i.dir.File("QUILMA.DB"), "");
         held.push_back(std::make_unique<HeldFile>(i.dir.File("QUILMA.DB"), "exclusive", 6000));
       },
       "ERROR 1: Error Opening File QUILMA.DB ....."},
      {"a database this user cannot write",
       [&](auto& i, auto&) {
         WriteFile(i.dir.File("QUILMA.DB"), today("ANN", 36000));
         std::filesystem::permissions(i.dir.File("QUILMA.DB"), std::filesystem::perms::owner_read);
       },
       "ERROR 1: Error Opening File QUILMA.DB .....", "3", false},
      {"a work directory where the database cannot be created",
       [](auto& i, auto&) {
         std::filesystem::create_directory(i.dir.File("work"));
         Configure(i, {.work_directory = i.dir.File("work")});
         std::filesystem::permissions(i.dir.File("work"), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
       },
       "Error : Cannot find TROVEX Database.", "3", false},
      {"a bulletin in a folder that is not there",
       [&](auto& i, auto&) { Configure(i, {.bulletin = i.dir.File("gone/BULLETIN")}); },
       "ERROR 2: Error Opening BULLETIN ....."},
      {"a bulletin line naming the caller log",
       [&](auto& i, auto&) { Configure(i, {.bulletin = i.dir.File("CALLER")}); },
       "ERROR 2: Error Opening BULLETIN ....."},
      {"a bulletin the host holds",
       [](auto& i, auto& held) {
         WriteFile(i.dir.File("BULLETIN"), "shown\r\n");
         held.push_back(std::make_unique<HeldFile>(i.dir.File("BULLETIN"), "shared", 6000));
       },
       "ERROR 2: Error Opening BULLETIN ....."},
      {"a read-only bulletin",
       [](auto& i, auto&) {
         WriteFile(i.dir.File("BULLETIN"), "kept\r\n");
         std::filesystem::permissions(i.dir.File("BULLETIN"), std::filesystem::perms::owner_read);
       },
       "ERROR 2: Error Opening BULLETIN .....", "3", false},
      {"a header that cannot be read",
       [&](auto& i, auto&) {
         WriteFile(i.dir.File("HEADER"), "Welcome\r\n");
         std::filesystem::permissions(i.dir.File("HEADER"), std::filesystem::perms::none);
         Configure(i, {.header = i.dir.File("HEADER")});
       },
       "ERROR 2: Error Opening BULLETIN .....", "3", false},
  };
  // The boards side by side: three of them wait out a hold of about two seconds.
  auto trial = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    Installation install;
    std::vector<std::unique_ptr<HeldFile>> held;
    c.board(install, held);
    const auto before = Contents(install.dir.path());
    HostRun check = install.Run(c.node);
    check.args = {"--check", "TROVEX.CFG"};
    const PlainRun checked = RunPlain(check);
    EXPECT_EQ(Contents(install.dir.path()), before) << "the check changed a file";
    const PlainRun run = RunPlain(install.Run(c.node));
    std::string last = run.output.substr(0, run.output.size() - 1);
    last = last.substr(last.rfind('\n') + 1);
    if (!last.empty() && last.back() == '\r') last.pop_back();  // a fatal error's CR LF
    EXPECT_EQ(last, c.ending) << run.output;
    const bool records = c.ending == kWritten;
    EXPECT_EQ(checked.exit_code, records ? 0 : 1) << checked.output;
    std::string verdict = checked.output.substr(0, checked.output.size() - 1);
    verdict = verdict.substr(verdict.rfind('\n') + 1);
    if (records) {
      EXPECT_EQ(verdict, "The run would record the call and rewrite the bulletin.");
      // Nothing the run gets past is marked as a problem on the way.
      EXPECT_EQ(checked.output.find("  ! "), std::string::npos) << checked.output;
    } else {
      EXPECT_NE(verdict.find(c.ending.substr(0, c.ending.find(" ....."))), std::string::npos)
          << checked.output;
    }
  };
  std::vector<std::thread> boards;
  for (const Case& c : cases) {
    if (c.root_can || getuid() != 0) boards.emplace_back(trial, std::cref(c));
  }
  for (std::thread& t : boards) t.join();
}

// The check asks whether another process holds a file without taking a hold itself, so that a
// node that opens the database or the bulletin meanwhile is never refused: not one lock is
// set, on any file, for any kind of open the run would make.
TEST(CheckTest, TheCheckTakesNoHold) {
  if (!PathExists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  Installation install;
  WriteFile(install.dir.File("QUILMA.DB"),
            RecordsFile({MakeRecord("ANN", 36000, 1, kFixtureDay.number)}));
  WriteFile(install.dir.File("BULLETIN"), "shown\r\n");
  WriteFile(install.dir.File("TCAN"), "TWIT\r\n");
  const std::string trace = install.dir.File(".trace");
  HostRun check = install.Run("3");
  check.parent_env = TracedNodeEnvironment("3");
  check.program = "/usr/bin/strace";
  check.args = {"-qq", "-f", "-e", "trace=fcntl", "-o", trace, TrovexBinary(), "--check",
                "TROVEX.CFG"};
  const PlainRun checked = RunPlain(check);
  const std::string calls = ReadFile(trace);
  std::remove(trace.c_str());
  EXPECT_EQ(checked.exit_code, 0) << checked.output;
  EXPECT_NE(calls.find("F_OFD_GETLK"), std::string::npos) << calls;  // it does ask
  EXPECT_EQ(calls.find("F_OFD_SETLK"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("F_SETLK"), std::string::npos) << calls;
}

// trovex run by another user than its parent (through sudo, say) cannot read the parent's
// environment: that is named with the system's reason, never taken for an environment
// without an entry, and the node is 0 all the same.
TEST(CheckTest, AParentsEnvironmentThatCannotBeReadIsNamed) {
  if (getuid() != 0) GTEST_SKIP() << "skipped: needs root";
  // Nothing is read: the configuration is found nowhere, and the check goes on to the node.
  const HostRun run{.dir = "/",
                    .args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                             TrovexBinary(), "--check", "NO SUCH BOARD.CFG"},
                    .parent_env = NodeEnvironment(""),
                    .program = "/usr/bin/setpriv"};
  const PlainRun checked = RunPlain(run);
  EXPECT_TRUE(Says(checked, "0, no PCBNODE entry in trovex's own environment, and the parent's "
                            "cannot be read"))
      << checked.output;
  EXPECT_TRUE(Says(checked, "the parent's environment cannot be read (Permission denied)"))
      << checked.output;
}

// The node's user: this user, or, when the tests run as the superuser, nobody, to whom the
// board is given and as whom setpriv starts the run; node 1's user, for a file another node
// made, is daemon then.
struct NodeUsers {
  bool other = geteuid() == 0;
  uid_t uid = other ? 65534 : geteuid();
  gid_t gid = other ? 65534 : getegid();
  // Every folder above the board lets the node's user through while the test runs.
  explicit NodeUsers(const std::string& dir) {
    if (!other) return;
    for (std::filesystem::path p = std::filesystem::path(dir).parent_path();
         p != p.root_path() && !p.empty(); p = p.parent_path()) {
      struct stat st;
      if (stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) {
        opened.emplace_back(p, st.st_mode & 07777);
        chmod(p.c_str(), (st.st_mode & 07777) | S_IXOTH);
      }
    }
  }
  ~NodeUsers() {
    for (const auto& [path, mode] : opened) chmod(path.c_str(), mode);
  }
  // The installation's files and folders become the node's user's.
  void GiveBoard(const Installation& i) const {
    if (!other) return;
    EXPECT_EQ(lchown(i.dir.path().c_str(), uid, gid), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(i.dir.path())) {
      EXPECT_EQ(lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
    }
  }
  HostRun Run(const Installation& i) const {
    HostRun run = i.Run("3");
    if (!other) return run;
    run.program = "/usr/bin/setpriv";
    run.args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", TrovexBinary(),
                "TROVEX.CFG"};
    return run;
  }
  std::vector<std::pair<std::filesystem::path, mode_t>> opened;
};

// The last line a program wrote, without its line end.
std::string LastLine(const std::string& output) {
  std::string last = output.substr(0, output.size() - 1);
  last = last.substr(last.rfind('\n') + 1);
  if (!last.empty() && last.back() == '\r') last.pop_back();
  return last;
}

// The boards of several users, of holds and of a full disk: the check (as the superuser,
// judged for the work directory's owner or the user --as names) and then the run, started as
// the node's user, end alike.
TEST(CheckTest, TheCheckAndTheNodesOwnRunAgree) {
  const std::string kWritten = "Writing   BULLETIN ........";
  using Held = std::vector<std::unique_ptr<HeldFile>>;
  struct Case {
    std::string name;
    std::function<void(Installation&, Held&)> board;
    std::string ending;  // the run's last line
    std::string said;    // what the check says of it
    bool needs_root = false;
    // As the superuser, once the board is the node's user's: what another user did to it.
    std::function<void(Installation&)> by_others = [](Installation&) {};
    std::vector<std::string> as = {};  // --as USER, before the configuration
    std::string shown_in = "BULLETIN";  // the file a written bulletin ends up in
    std::string verdict = "";  // the start of the check's last line, where it is not "would not"
  };
  const Case cases[] = {
      {"a new day in a work directory the node cannot write",
       [](auto& i, auto&) {
         std::filesystem::create_directory(i.dir.File("work"));
         WriteFile(i.dir.File("work/QUILMA.DB"),
                   RecordsFile({MakeRecord("ANN", 36000, 1, kDayBefore.number)}));
         Configure(i, {.work_directory = i.dir.File("work")});
         chmod(i.dir.File("work").c_str(), 0555);
       },
       "ERROR 6: Error Creating Export File .....", "creating it fails: its folder"},
      {"a bulletin of a group the node is not in",
       [](auto& i, auto&) { WriteFile(i.dir.File("BULLETIN"), "old\r\n"); }, kWritten,
       "would be written in place under its hold, since no new file can take its place: the "
       "new file cannot be given the group daemon",
       true,
       [](auto& i) {
         ASSERT_EQ(chown(i.dir.File("BULLETIN").c_str(), 65534, 1), 0);
         ASSERT_EQ(chmod(i.dir.File("BULLETIN").c_str(), 0664), 0);
       }},
      {"a bulletin through a link whose target's folder the node cannot write",
       [&](auto& i, auto&) {
         std::filesystem::create_directory(i.dir.File("display"));
         WriteFile(i.dir.File("display/BULLETIN"), "old\r\n");
         ASSERT_EQ(symlink("display/BULLETIN", i.dir.File("BULLETIN").c_str()), 0);
         chmod(i.dir.File("display").c_str(), 0555);
       },
       kWritten, "would be written in place under its hold"},
      {"a bulletin's link in a folder the node cannot write, its target's writable",
       [&](auto& i, auto&) {
         WriteFile(i.dir.File("SHOWN"), "old\r\n");
         std::filesystem::create_directory(i.dir.File("links"));
         ASSERT_EQ(symlink("../SHOWN", i.dir.File("links/BULLETIN").c_str()), 0);
         Configure(i, {.bulletin = i.dir.File("links/BULLETIN")});
         chmod(i.dir.File("links").c_str(), 0555);
       },
       kWritten, "would be replaced whole", false, [](auto&) {}, {}, "SHOWN"},
      {"a database another node's user made with mode 0644",
       [](auto& i, auto&) {
         WriteFile(i.dir.File("QUILMA.DB"), RecordsFile({MakeRecord("ANN", 36000, 1,
                                                                    kFixtureDay.number)}));
       },
       "ERROR 1: Error Opening File QUILMA.DB .....",
       "nobody may not write it (owned by daemon:daemon, mode 0644)", true,
       [](auto& i) {
         ASSERT_EQ(chown(i.dir.File("QUILMA.DB").c_str(), 1, 1), 0);
         ASSERT_EQ(chmod(i.dir.File("QUILMA.DB").c_str(), 0644), 0);
       },
       {"--as", "nobody"}},
      {"a full work directory",
       [](auto& i, auto&) {
         const std::string disk = i.dir.File("disk");
         std::filesystem::create_directory(disk);
         ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k"), 0);
         Configure(i, {.bulletin = disk + "/BULLETIN", .work_directory = disk});
         // Closed on exec: a process another board starts meanwhile must not keep it open.
         FILE* filler = std::fopen((disk + "/FILLER").c_str(), "wbe");
         ASSERT_NE(filler, nullptr);
         const std::string page(4096, 'f');
         while (std::fwrite(page.data(), 1, page.size(), filler) == page.size()) {
         }
         std::fclose(filler);
       },
       "ERROR 1: Error Opening File QUILMA.DB .....", "has no room left", true},
      {"a held database",
       [](auto& i, auto& held) {
         WriteFile(i.dir.File("QUILMA.DB"), "");
         held.push_back(std::make_unique<HeldFile>(i.dir.File("QUILMA.DB"), "exclusive", 6000));
       },
       "ERROR 1: Error Opening File QUILMA.DB .....", "held by another process just now"},
      {"a held bulletin",
       [](auto& i, auto& held) {
         WriteFile(i.dir.File("BULLETIN"), "shown\r\n");
         held.push_back(std::make_unique<HeldFile>(i.dir.File("BULLETIN"), "shared", 6000));
       },
       "ERROR 2: Error Opening BULLETIN .....", "a shared hold of process"},
      // The work directory is the node's user's, the bulletin's folder another's: the call
      // is recorded, and the bulletin's own cause is the last line's.
      {"a work directory of the node's user in a folder of another",
       [](auto& i, auto&) {
         std::filesystem::create_directory(i.dir.File("work"));
         Configure(i, {.work_directory = i.dir.File("work")});
       },
       "ERROR 2: Error Opening BULLETIN .....", "creating it fails: its folder", true,
       [](auto& i) {
         ASSERT_EQ(chown(i.dir.path().c_str(), 0, 0), 0);
         ASSERT_EQ(chmod(i.dir.path().c_str(), 0755), 0);
       },
       {}, "BULLETIN",
       "The run would record the call but not rewrite the bulletin: {board}/BULLETIN: creating "
       "it fails: its folder {board} cannot take a new file from nobody"},
      {"a TCAN file the node cannot read",
       [](auto& i, auto&) {
         WriteFile(i.dir.File("TCAN"), "TWIT\r\n");
         chmod(i.dir.File("TCAN").c_str(), 0);
       },
       "ERROR 3: Error Reading TCAN File .....", "may not read it"},
  };
  Installation probe;
  const NodeUsers users(probe.dir.path());
  auto trial = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    Installation install;
    Held held;
    c.board(install, held);
    users.GiveBoard(install);
    if (users.other) c.by_others(install);
    const auto before = Contents(install.dir.path());
    HostRun check = install.Run("3");
    check.args = {"--check"};
    check.args.insert(check.args.end(), c.as.begin(), c.as.end());
    check.args.push_back("TROVEX.CFG");
    const PlainRun checked = RunPlain(check);
    EXPECT_EQ(Contents(install.dir.path()), before) << "the check changed a file";
    const PlainRun run = RunPlain(users.Run(install));
    EXPECT_EQ(LastLine(run.output), c.ending) << run.output;
    const bool records = c.ending == kWritten;
    EXPECT_EQ(checked.exit_code, records ? 0 : 1) << checked.output;
    const std::string verdict = LastLine(checked.output);
    if (records) {
      EXPECT_EQ(verdict, "The run would record the call and rewrite the bulletin.");
      EXPECT_NE(ReadFile(install.dir.File(c.shown_in)).find("JOHN SMITH"), std::string::npos);
    } else {
      EXPECT_NE(verdict.find(c.ending.substr(0, c.ending.find(" ....."))), std::string::npos)
          << checked.output;
    }
    std::string expected = c.verdict;
    for (size_t at; (at = expected.find("{board}")) != std::string::npos;) {
      expected.replace(at, 7, install.dir.path());
    }
    EXPECT_EQ(verdict.substr(0, expected.size()), expected) << checked.output;
    EXPECT_TRUE(Says(checked, c.said)) << checked.output;
    held.clear();
    for (const char* name : {"work", "display", "links"})
      chmod(install.dir.File(name).c_str(), 0755);
    chmod(install.dir.File("TCAN").c_str(), 0644);
    umount2(install.dir.File("disk").c_str(), MNT_DETACH);
  };
  std::vector<std::thread> boards;
  for (const Case& c : cases) {
    if (!c.needs_root || users.other) boards.emplace_back(trial, std::cref(c));
  }
  for (std::thread& t : boards) t.join();
  if (!users.other) GTEST_SKIP() << "skipped: needs root (the rows of other users and of a full disk)";
}

// The traps a new board falls into, each named with what to do, though the run goes on.
TEST(CheckTest, EveryTrapIsNamed) {
  struct Case {
    std::string name;
    std::function<void(Installation&)> board;
    std::string said;
    std::string node = "3";
    std::string not_said = "";  // what the check must not say of this board
  };
  // A board whose database's one record is of that day.
  auto last_record_on = [](int16_t day) {
    return [day](Installation& i) {
      WriteFile(i.dir.File("QUILMA.DB"), RecordsFile({MakeRecord("ANN", 3600, 1, day)}));
    };
  };
  const Case cases[] = {
      {"an LF-only TCAN file", [](auto& i) { WriteFile(i.dir.File("TCAN"), "TWIT USER\nOTHER\n"); },
       "holds LF line ends alone"},
      {"a lower-case TCAN entry", [](auto& i) { WriteFile(i.dir.File("TCAN"), "twit user\r\n"); },
       "has lower-case letters"},
      {"no node entry on a multi-node log", [](auto&) {},
       "no PCBNODE entry, but the log is a multi-node one", ""},
      {"a configuration copied from another node", [](auto&) {}, "carries [3] but this is node 2",
       "2"},
      {"an LF-only header",
       [&](auto& i) {
         WriteFile(i.dir.File("HEADER"), "Welcome\nto the board\n");
         Configure(i, {.header = i.dir.File("HEADER")});
       },
       "the header's lines end in LF alone"},
      {"a header saved as UTF-8",
       [&](auto& i) {
         WriteFile(i.dir.File("HEADER"), "Caf\xC3\xA9\r\n");
         Configure(i, {.header = i.dir.File("HEADER")});
       },
       "the header looks like UTF-8"},
      {"a TCAN file of 40,000 lines",
       [](auto& i) {
         std::string list;
         for (int n = 1; n <= 40000; ++n) list += "NOBODY " + std::to_string(n) + "\r\n";
         WriteFile(i.dir.File("TCAN"), list);
       },
       "40000 lines, read whole; the caller is not on it"},
      {"a header of 40,000 lines",
       [&](auto& i) {
         WriteFile(i.dir.File("HEADER"), std::string(40000, '\r'));
         Configure(i, {.header = i.dir.File("HEADER")});
       },
       "40000, read whole"},
      {"a header that names the bulletin",
       [&](auto& i) {
         WriteFile(i.dir.File("BULLETIN"), "the old bulletin\r\n");
         Configure(i, {.header = i.dir.File("BULLETIN")});
       },
       "names the bulletin itself: ignored"},
      {"a mistyped header path", [&](auto& i) { Configure(i, {.header = i.dir.File("HAEDER")}); },
       "line 5 names a header file that is not there (is its name misspelt?)"},
      {"a caller log an editor converted",
       [](auto& i) { WriteFile(i.dir.File("CALLER"), ReadFile(i.dir.File("CALLER")) + "\r\n"); },
       "the caller log holds CR LF line ends or its length"},
      {"a last record later than today", last_record_on(kFixtureDay.number + 5),
       "later than today (12-22-26)"},
      // This node's clock a day behind the node that recorded the last call.
      {"a last record of tomorrow", last_record_on(kDayAfter.number),
       "the last record is from 12-23-26, later than today (12-22-26)"},
      {"a last record of today", last_record_on(kFixtureDay.number), "the last one from 12-22-26",
       "3", "later than today"},
      {"the finished day's date as the board writes it", last_record_on(kDayBefore.number),
       "the last one from 12-21-26"},
      {"line 9 above 32767",
       [](auto& i) {
         const std::string config = ReadFile(i.dir.File("TROVEX.CFG"));
         WriteFile(i.dir.File("TROVEX.CFG"),
                   config.substr(0, config.rfind("10\r\n")) + "40000\r\n");
       },
       "line 9 reads as -25536"},
      {"a path line ending in a tab",
       [&](auto& i) { Configure(i, {.bulletin = i.dir.File("BULLETIN") + "\t"}); },
       "line 4: the name ends in a tab"},
      {"a path as this system spells it", [](auto&) {}, "/QUILMA.DB: missing"},
      {"a call's date that is no date",
       [](auto& i) {
         i.Log(LogPreamble() + LoggedCall("13-45-26", "14:05", 3, "JOHN SMITH",
                                          {EventLine("Minutes Used  25", "14:30")}));
       },
       "the call's date \"13-45-26\" is no date mm-dd-yy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation install;
    c.board(install);
    HostRun check = install.Run(c.node);
    check.args = {"--check", "TROVEX.CFG"};
    const PlainRun run = RunPlain(check);
    EXPECT_TRUE(Says(run, c.said)) << run.output;
    if (!c.not_said.empty()) {
      EXPECT_FALSE(Says(run, c.not_said)) << run.output;
    }
  }
}

// An empty line 7 names the file system's root. The check runs in a root of its own (a
// private tmpfs in a user and mount namespace), so the test reads and writes nothing of the
// machine's / and says the same as root and as any other user.
TEST(CheckTest, AnEmptyLine7IsTheRootsDatabase) {
  Installation install;
  WriteFile(install.dir.File("EMPTY7.CFG"),
            "1\r\n2\r\nCALLER\r\nBULLETIN\r\n\r\n\r\n\r\n8\r\n10\r\n");
  const std::string root = install.dir.File(".root");
  std::filesystem::create_directory(root);
  const std::string binary_dir = std::filesystem::path(TrovexBinary()).parent_path();
  const std::string script =
      "mount -t tmpfs none \"$0\" 2>/dev/null || exit 99\n"
      "for d in /usr /lib /lib64 /bin /dev /proc \"$1\" \"$2\"; do\n"
      "  [ -e \"$d\" ] || continue; mkdir -p \"$0$d\"; mount --rbind \"$d\" \"$0$d\" || exit 99\n"
      "done\n"
      "exec /usr/sbin/chroot \"$0\" /bin/sh -c 'cd \"$1\" && exec \"$2\" --check EMPTY7.CFG' sh "
      "\"$1\" \"$3\"\n";
  HostRun run = install.Run("3");
  run.program = "/bin/sh";
  run.args = {"-c",
              "unshare -rm true 2>/dev/null || exit 99\n"
              "exec unshare -rm /bin/sh -c \"$0\" \"$@\"",
              script,
              root,
              install.dir.path(),
              binary_dir,
              TrovexBinary()};
  PlainRun result = RunPlain(run);
  if (result.exit_code == 99) {
    GTEST_SKIP() << "skipped: needs user and mount namespaces";
  }
  EXPECT_EQ(result.exit_code, 3) << result.output;  // the run records, but with a named danger
  EXPECT_TRUE(
      Says(result, "line 7 is empty: the work directory is the file system's root, /QUILMA.DB"))
      << result.output;
  EXPECT_FALSE(PathExists(install.dir.File("QUILMA.DB")));
}

// What the check says of each danger and fault, beside what the run, as the node's user, then
// does: exit 0 when the run records the call with no danger named, 3 when it records it but
// with one (named on the last line), 1 when it records nothing (the last line naming the
// first cause before its consequence).
TEST(CheckTest, EveryDangerHasItsExitStatusBesideWhatTheRunDoes) {
  // The host's 64-byte lines, each given a CR LF by an editor: 32 lines of 66 bytes, a length
  // that is a multiple of 64.
  std::string converted;
  for (const std::string& line : {LogPreamble(), SeparatorLine(),
                                  FirstLine(kFixtureDay.short_date, "14:05", 3, "JOHN SMITH",
                                            "14400"),
                                  LogLine("14:30 Off Normally")}) {
    converted += line + "\r\n";
  }
  while (converted.size() < 32 * 66) converted += LogLine("") + "\r\n";
  struct Case {
    std::string name;
    std::function<void(Installation&)> board;
    std::string node;
    int exit_code;
    std::string last_line;                  // what the check's last line says ({board}: its folder)
    std::vector<std::string> recorded;      // the names the run leaves in the database
    std::string bulletin_start = "@CLS@";  // the bulletin's first bytes after the run
    bool needs_root = false;
    std::string config = "TROVEX.CFG";  // the configuration the check and the run are given
  } cases[] = {
      {"a working board", [](auto&) {}, "3", 0,
       "The run would record the call and rewrite the bulletin.", {"JOHN SMITH"}},
      {"no node entry on a multi-node log", [](auto&) {}, "", 3,
       "but with a danger: no PCBNODE entry, but the log is a multi-node one",
       {"[3] JOHN SMITH"}},
      {"a TCAN name in lower case",
       [](auto& i) { WriteFile(i.dir.File("TCAN"), "john smith\r\n"); }, "3", 3,
       "but with a danger: TCAN line 1 (\"john smith\") has lower-case letters",
       {"JOHN SMITH"}},
      {"a misspelt header",
       [](auto& i) { Configure(i, {.header = i.dir.File("HAEDER")}); }, "3", 3,
       "but with a danger: line 5 names a header file that is not there", {"JOHN SMITH"}},
      {"a caller log with CR LF line ends, of a length that is a multiple of 64",
       [&](auto& i) { WriteFile(i.dir.File("CALLER"), converted); }, "3", 1,
       "would not record the call and rewrite the bulletin: the caller log holds CR LF line "
       "ends",
       {}, ""},
      {"a configuration of LF line ends",
       [](auto& i) {
         std::string config = ReadFile(i.dir.File("TROVEX.CFG"));
         for (size_t at; (at = config.find("\r\n")) != std::string::npos;) config.erase(at, 1);
         WriteFile(i.dir.File("TROVEX.CFG"), config);
       },
       "3", 1,
       "would not record the call and rewrite the bulletin: the configuration's lines end in "
       "LF alone",
       {}, ""},
      // The run records the call and then ends in ERROR 2: the bulletin's own cause is told.
      {"a bulletin in a folder that is not there",
       [](auto& i) { Configure(i, {.bulletin = i.dir.File("displya/BULLETIN")}); }, "3", 1,
       "would record the call but not rewrite the bulletin: {board}/displya/BULLETIN: "
       "creating it fails: its folder {board}/displya does not exist: the run shows \"ERROR 2: Error Opening BULLETIN .....\"",
       {"JOHN SMITH"}, ""},
      {"a bulletin line naming the call database by another name",
       [](auto& i) {
         WriteFile(i.dir.File("QUILMA.DB"), "");
         ASSERT_EQ(symlink("QUILMA.DB", i.dir.File("SHOWN").c_str()), 0);
         Configure(i, {.bulletin = i.dir.File("SHOWN")});
       },
       "3", 1,
       "would record the call but not rewrite the bulletin: line 4 names a file the board "
       "keeps",
       {"JOHN SMITH"}, ""},
      {"a bulletin on a disk that is full",
       [](auto& i) {
         const std::string disk = i.dir.File("disk");
         std::filesystem::create_directory(disk);
         ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k"), 0);
         Configure(i, {.bulletin = disk + "/BULLETIN"});
         FILE* filler = std::fopen((disk + "/FILLER").c_str(), "wbe");
         ASSERT_NE(filler, nullptr);
         const std::string page(4096, 'f');
         while (std::fwrite(page.data(), 1, page.size(), filler) == page.size()) {
         }
         std::fclose(filler);
       },
       "3", 1, "would record the call but not rewrite the bulletin: {board}/disk/BULLETIN",
       {"JOHN SMITH"}, "", true},
      // One cause, said once, and nothing the last line refers to that is not there.
      {"no call in the caller log", [](auto& i) { i.Log(LogPreamble() + SeparatorLine()); }, "3",
       1,
       "would not record the call and rewrite the bulletin: no call in the caller log (no "
       "separator line",
       {}, ""},
      {"the call recorded already", [](auto& i) { ASSERT_EQ(RunPlain(i.Run("3")).exit_code, 0); },
       "3", 1,
       "would not record the call and rewrite the bulletin: the run shows \"DUPLICATE record "
       "found - exiting.\"",
       {"JOHN SMITH"}},
      {"a configuration named that is not there", [](auto&) {}, "3", 1,
       "would not record the call and rewrite the bulletin: the configuration file NOPE.CFG is "
       "not found, neither in the current folder nor along PATH",
       {}, "", false, "NOPE.CFG"},
      {"a work directory named with a drive letter",
       [](auto& i) { Configure(i, {.work_directory = "C:\\BBS\\WORK"}); }, "3", 1,
       "would not record the call and rewrite the bulletin: line 7 (C:\\BBS\\WORK) begins with a "
       "drive letter, which means nothing here",
       {}, ""},
      // As the superuser without --as, on a board whose files tell of the nodes' users: root's
      // rights pass the database that only another node's user may write.
      {"a database another node's user made with mode 0644, checked as root",
       [](auto& i) {
         WriteFile(i.dir.File("QUILMA.DB"),
                   RecordsFile({MakeRecord("ANN", 36000, 1, kFixtureDay.number)}));
         ASSERT_EQ(chown(i.dir.File("QUILMA.DB").c_str(), 1, 1), 0);
         ASSERT_EQ(chmod(i.dir.File("QUILMA.DB").c_str(), 0644), 0);
       },
       "3", 3,
       "but with a danger: the verdict is root's, whose rights pass every file's mode, but the "
       "board's files tell of other users (the call database daemon:daemon, mode 0644)",
       {"ANN", "JOHN SMITH"}, "@CLS@", true},
      {"a work directory of the board's users' group, checked as root",
       [](auto& i) {
         ASSERT_EQ(chown(i.dir.path().c_str(), 0, 1), 0);
         ASSERT_EQ(chmod(i.dir.path().c_str(), 02775), 0);
       },
       "3", 3,
       "but with a danger: the verdict is root's, whose rights pass every file's mode, but the "
       "board's files tell of other users (the work directory root:daemon, mode 2775)",
       {"JOHN SMITH"}, "@CLS@", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && getuid() != 0) continue;
    Installation install;
    Configure(install, {});
    c.board(install);
    HostRun check = install.Run(c.node);
    check.args = {"--check", c.config};
    const PlainRun checked = RunPlain(check);
    EXPECT_EQ(checked.exit_code, c.exit_code) << checked.output;
    const std::string last = checked.output.substr(checked.output.rfind("The run would"));
    // The run's text is told once, after a cause that is there.
    const size_t shows = last.find("the run shows \"");
    EXPECT_EQ(last.find("the run shows \"", shows + 1), std::string::npos) << last;
    EXPECT_EQ(last.find("the run stops there"), std::string::npos) << last;
    EXPECT_FALSE(Says(checked, "! (no file named)")) << checked.output;
    std::string last_line = c.last_line;
    for (size_t at; (at = last_line.find("{board}")) != std::string::npos;) {
      last_line.replace(at, 7, install.dir.path());
    }
    EXPECT_NE(last.find(last_line), std::string::npos) << checked.output;
    EXPECT_EQ(last.find('\n'), last.size() - 1) << "the verdict is the last line";
    // Every danger is a line that begins with "!", and exit 0 means none.
    if (c.exit_code == 0) {
      EXPECT_EQ(checked.output.find("\n  !"), std::string::npos) << checked.output;
    }
    HostRun run = install.Run(c.node);
    run.args = {c.config};
    RunPlain(run);
    EXPECT_EQ(install.RecordedNames(), c.recorded);
    const std::string bulletin =
        PathExists(install.dir.File("BULLETIN")) ? ReadFile(install.dir.File("BULLETIN")) : "";
    EXPECT_EQ(bulletin.substr(0, c.bulletin_start.size()), c.bulletin_start);
    umount2(install.dir.File("disk").c_str(), MNT_DETACH);
  }
}

TEST(CheckTest, HelpVersionAndAWrongCommandLine) {
  Installation install;
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string said;
  } cases[] = {
      {{"--help"}, 0, "usage: trovex CONFIG"},
      {{"--version"}, 0, "trovex 1.04\n"},
      {{"--check"}, 2, "usage: trovex CONFIG"},
      {{"--check", "A", "B"}, 2, "usage: trovex CONFIG"},
  };
  for (const Case& c : cases) {
    // The usage of a wrong command line goes to standard error: the host's screen only.
    const std::string err = install.dir.File(".stderr");
    HostRun run = install.Run("3");
    run.program = "/bin/sh";
    run.args = {"-c", "exec \"$0\" \"$@\" 2>\"" + err + "\"", TrovexBinary()};
    run.args.insert(run.args.end(), c.args.begin(), c.args.end());
    PlainRun result = RunPlain(run);
    const std::string said = c.exit_code == 0 ? result.output : ReadFile(err);
    std::remove(err.c_str());
    EXPECT_EQ(result.exit_code, c.exit_code) << c.args[0];
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    if (c.exit_code != 0) {
      EXPECT_EQ(result.output, "");
    }
  }
  EXPECT_FALSE(PathExists(install.dir.File("QUILMA.DB")));
}

}  // namespace
}  // namespace trovex::testing

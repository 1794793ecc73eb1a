// A run that does not record its call, or records it without its bulletin, leaves a line in
// the failure log beside the database and a message in the system log (received here by a
// listener of the test's own), whatever else keeps it from doing its work; a run that does
// all its work leaves neither.
#include "calldb/failure_log.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"
#include "tests/small_disk.h"
#include "tests/system_log_listener.h"

namespace trovex::testing {
namespace {

const std::string kLogin = std::string(kFixtureDay.short_date) + " 14:05:00";
const std::string kNotRecorded = "<11>";  // user facility, error
const std::string kNoBulletin = "<12>";   // user facility, warning
const std::string kError1 = "ERROR 1: Error Opening File QUILMA.DB";
const std::string kHeld = "held by another process past three tries";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The failure log's lines, each with its line end checked.
std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  if (!PathExists(path)) return lines;
  const std::string bytes = ReadFile(path);
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF: " << bytes.substr(start);
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class FailureLogTest : public ::testing::Test {
 protected:
  PlainRun Run() {
    HostRun run = install_.Run("3");
    run.child_set.push_back(listener_.Entry());
    return RunPlain(run);
  }
  std::string ErrLog() const { return install_.dir.File(kFailureLogName); }

  Installation install_;
  SystemLogListener listener_;
};

TEST_F(FailureLogTest, ACallRecordedWithItsBulletinLeavesNothing) {
  const PlainRun run = Run();
  ASSERT_EQ(install_.RecordedName(), "JOHN SMITH");
  EXPECT_FALSE(PathExists(ErrLog()));
  EXPECT_TRUE(listener_.Received().empty());
}

TEST_F(FailureLogTest, ADatabaseHeldPastTheRetriesIsLoggedInBoth) {
  WriteFile(install_.dir.File("QUILMA.DB"),
            RecordsFile({MakeRecord("ANN", 36000, 1, kFixtureDay.number)}));
  HeldFile held(install_.dir.File("QUILMA.DB"), "exclusive", 8000);
  const PlainRun run = Run();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(Has(run.output, kError1 + " .....")) << run.output;
  const std::vector<std::string> lines = LogLines(ErrLog());
  ASSERT_EQ(lines.size(), 1u);
  const std::optional<FailureEntry> entry = ParseFailureLine(lines[0]);
  ASSERT_TRUE(entry) << lines[0];
  EXPECT_TRUE(entry->when.starts_with(kFixtureDay.short_date)) << entry->when;
  EXPECT_EQ(entry->node, "3");
  EXPECT_EQ(entry->ending, kError1);
  EXPECT_EQ(entry->caller, "JOHN SMITH");
  EXPECT_EQ(entry->login, kLogin);
  EXPECT_EQ(entry->reason, install_.dir.File("QUILMA.DB") + ": " + kHeld);
  const std::vector<std::string> sent = listener_.Received();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].starts_with(kNotRecorded)) << sent[0];
  EXPECT_TRUE(Has(sent[0], " trovex[")) << sent[0];
  EXPECT_TRUE(Has(sent[0], "]: node 3: the call of JOHN SMITH at " + kLogin +
                               " was not recorded (" + kError1 + "): " + entry->reason))
      << sent[0];
}

// The check runs the run over a file system that writes nothing: it tells the failure, and
// neither log hears of it. It shows the board's last five failures, with their days and
// reasons.
TEST_F(FailureLogTest, TheCheckShowsTheLastFailuresAndWritesNeitherLog) {
  WriteFile(install_.dir.File("QUILMA.DB"), "");
  std::string logged;
  for (int i = 1; i <= 7; ++i) {
    logged += FailureLine(
        {.when = "12-2" + std::to_string(i % 2) + "-26 10:0" + std::to_string(i) + ":00",
         .node = std::to_string(i),
         .ending = kError1,
         .caller = "CALLER " + std::to_string(i),
         .login = "12-21-26 10:00:00",
         .reason = "REASON " + std::to_string(i)});
  }
  WriteFile(ErrLog(), logged);
  HeldFile held(install_.dir.File("QUILMA.DB"), "exclusive", 8000);
  HostRun check = install_.Run("3");
  check.args = {"--check", "TROVEX.CFG"};
  check.child_set.push_back(listener_.Entry());
  const PlainRun checked = RunPlain(check);
  EXPECT_TRUE(Has(checked.output, "ERROR 1")) << checked.output;
  EXPECT_TRUE(Has(checked.output, "  runs logged               7, the last 5 of them:\n"))
      << checked.output;
  for (int i = 1; i <= 7; ++i) {
    const std::string when =
        "12-2" + std::to_string(i % 2) + "-26 10:0" + std::to_string(i) + ":00";
    const std::string line = "  " + when + std::string(26 - when.size(), ' ') + "node " +
                             std::to_string(i) + ", " + kError1 + ": CALLER " + std::to_string(i) +
                             " at 12-21-26 10:00:00 not recorded: REASON " + std::to_string(i) +
                             "\n";
    EXPECT_EQ(Has(checked.output, line), i > 2) << line << checked.output;
  }
  EXPECT_EQ(ReadFile(ErrLog()), logged);
  EXPECT_TRUE(listener_.Received().empty());
}

// The failure log held by another process costs the run nothing but its line: the screen
// and the exit are those of the failure, and the system log says where the line is not.
TEST_F(FailureLogTest, AFailureLogHeldByAnotherProcessIsLeftAlone) {
  WriteFile(install_.dir.File("QUILMA.DB"), "");
  const std::string before = FailureLine({.when = "12-21-26 10:00:00", .node = "1"});
  WriteFile(ErrLog(), before);
  HeldFile database(install_.dir.File("QUILMA.DB"), "exclusive", 12000);
  HeldFile log(ErrLog(), "exclusive", 12000);
  const PlainRun run = Run();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(Has(run.output, kError1 + " .....")) << run.output;
  EXPECT_EQ(ReadFile(ErrLog()), before);
  const std::vector<std::string> sent = listener_.Received();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(Has(sent[0], "; not in the failure log: " + ErrLog() + ": " + kHeld)) << sent[0];
}

// A work directory the node may not write (its permissions, or for the superuser a file
// system mounted read-only): the database cannot be made, and the failure log cannot be
// either; the system log alone tells of it.
TEST_F(FailureLogTest, AWorkDirectoryTheNodeMayNotWriteLeavesTheSystemLogAlone) {
  const std::string work = install_.dir.File("work");
  std::filesystem::create_directory(work);
  WriteConfig(install_.dir.File("TROVEX.CFG"), {.caller_log = install_.dir.File("CALLER"),
                                                .bulletin = install_.dir.File("BULLETIN"),
                                                .work_directory = work});
  bool mounted = false;
  if (geteuid() == 0) {
    if (mount("tmpfs", work.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
      GTEST_SKIP() << "a read-only tmpfs cannot be mounted here";
    }
    mounted = true;
  } else {
    ASSERT_EQ(chmod(work.c_str(), 0555), 0);
  }
  const PlainRun run = Run();
  if (mounted) umount(work.c_str());
  chmod(work.c_str(), 0755);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(Has(run.output, "Error : Cannot find TROVEX Database.")) << run.output;
  EXPECT_FALSE(PathExists(work + "/" + kFailureLogName));
  const std::vector<std::string> sent = listener_.Received();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].starts_with(kNotRecorded)) << sent[0];
  EXPECT_TRUE(Has(sent[0], "Fatal error 2: Cannot find TROVEX Database.")) << sent[0];
  EXPECT_TRUE(Has(sent[0], "; not in the failure log: " + work + "/" + kFailureLogName + ": "))
      << sent[0];
}

// The history reads the failure log: the day of the lost call counts it in its own column,
// though the day is not yet exported, and lists the run with its reason.
TEST_F(FailureLogTest, TheHistoryCountsTheCallsNotRecorded) {
  WriteFile(install_.dir.File("QUILMA.DB"),
            RecordsFile({MakeRecord("ANN", 36000, 1, kDayBefore.number)}));
  ASSERT_EQ(Run().exit_code, 0);  // exports the day before, records JOHN SMITH
  install_.Log(ReadFile(install_.dir.File("CALLER")) +
               LoggedCall(kFixtureDay.short_date, "14:40", 3, "MARY JONES"));
  {
    HeldFile held(install_.dir.File("QUILMA.DB"), "exclusive", 8000);
    HostRun run = install_.Run("3", kFixtureDay.At("14:50"));
    run.child_set.push_back(listener_.Entry());
    EXPECT_TRUE(Has(RunPlain(run).output, kError1)) << "the second call";
  }
  const PlainRun shown = RunPlain({.dir = install_.dir.path(),
                                   .args = {"--history", install_.dir.path()},
                                   .parent_env = NodeEnvironment(""),
                                   .program = TrovexShowBinary()});
  EXPECT_EQ(shown.exit_code, 0) << shown.output;
  EXPECT_TRUE(Has(shown.output, "   Car  Lost\n")) << shown.output;
  EXPECT_TRUE(
      Has(shown.output, std::string(kFixtureDay.short_date) + "  no export, 1 not recorded\n"))
      << shown.output;
  EXPECT_TRUE(Has(shown.output, " node 3 " + kError1 + ": MARY JONES at " + kFixtureDay.short_date +
                                    " 14:40:00 not recorded: " + install_.dir.File("QUILMA.DB") +
                                    ": " + kHeld + "\n"))
      << shown.output;
  const PlainRun page = RunPlain({.dir = install_.dir.path(),
                                  .args = {"--history", install_.dir.path(), "--html"},
                                  .parent_env = NodeEnvironment(""),
                                  .program = TrovexShowBinary()});
  EXPECT_TRUE(Has(page.output, "<th>Car</th><th>Lost</th>")) << page.output;
  EXPECT_TRUE(Has(page.output, "<td class=\"name\">MARY JONES</td>")) << page.output;
}

// A real full disk: the work directory and the bulletin on a small tmpfs. A failure log that
// has room left in its last page takes the line all the same.
class FullDiskFailureTest : public SmallDiskTest {
 protected:
  SystemLogListener listener_;
};

TEST_F(FullDiskFailureTest, TheCallNotRecordedAndTheCallWithoutItsBulletin) {
  struct Case {
    std::string name;
    int records;  // today's records before the call: 74 fill the first page but 26 bytes
    std::string shown, priority, fate, reason;
  } cases[] = {
      {"the record cannot be appended", 74, kError1, kNotRecorded, "was not recorded",
       disk_ + "/QUILMA.DB: No space left on device"},
      {"the bulletin cannot be written", 30, "ERROR 2: Error Opening BULLETIN", kNoBulletin,
       "was recorded without its bulletin", "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(disk_)) {
      std::filesystem::remove(entry.path());
    }
    std::vector<CallRecord> records;
    for (int i = 1; i <= c.records; ++i) {
      records.push_back(MakeRecord("CALLER " + std::to_string(i), i, 1, kFixtureDay.number));
    }
    WriteFile(disk_ + "/QUILMA.DB", RecordsFile(records));
    const std::string before = FailureLine({.when = "12-21-26 10:00:00", .node = "1"});
    WriteFile(disk_ + "/" + kFailureLogName, before);
    Fill();
    HostRun host = install_.Run("3");
    host.child_set.push_back(listener_.Entry());
    const PlainRun run = RunPlain(host);
    EXPECT_TRUE(Has(run.output, c.shown + " .....")) << run.output;
    const std::vector<std::string> lines = LogLines(disk_ + "/" + kFailureLogName);
    ASSERT_EQ(lines.size(), 2u);
    const std::optional<FailureEntry> entry = ParseFailureLine(lines[1]);
    ASSERT_TRUE(entry) << lines[1];
    EXPECT_EQ(entry->ending, c.shown);
    EXPECT_EQ(entry->caller, "JOHN SMITH");
    EXPECT_TRUE(Has(entry->reason, c.reason)) << entry->reason;
    const std::vector<std::string> sent = listener_.Received();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].starts_with(c.priority)) << sent[0];
    EXPECT_TRUE(Has(sent[0], c.fate + " (" + c.shown + "): " + entry->reason)) << sent[0];
  }
}

}  // namespace
}  // namespace trovex::testing

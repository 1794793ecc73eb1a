// What a run leaves on the disk before it ends, seen in the real binary's system calls: every
// write to the call database and to the export file is followed by its sync while the file is
// still open, so that a power cut after the run cannot take back a call it counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tests/harness.h"

namespace trovex::testing {
namespace {

// The run's file system calls, one a line, each descriptor followed by its path.
std::vector<std::string> Traced(
    const Installation& install,
    const std::string& calls = "write,pwrite64,ftruncate,fsync,fdatasync,close") {
  const std::string out = install.dir.File(".trace");
  HostRun run = install.Run("3");
  run.parent_env = TracedNodeEnvironment("3");
  run.program = "/usr/bin/strace";
  run.args = {"-f", "-qq", "-y", "-e", "trace=" + calls, "-o", out, TrovexBinary(), "TROVEX.CFG"};
  EXPECT_EQ(RunPlain(run).exit_code, 0);
  std::vector<std::string> lines;
  const std::string trace = ReadFile(out);
  std::remove(out.c_str());
  for (size_t start = 0, end; start < trace.size(); start = end + 1) {
    end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    lines.push_back(trace.substr(start, end - start));
  }
  return lines;
}

// One step of a run as the trace shows it: a system call and what it acts on.
struct Step {
  std::string call;    // "openat", "pwrite64", ...
  std::string file;    // the end of the path: "/QUILMA.DB", ".CDF", or "<" + the work directory
  std::string also{};  // more text the line must hold ("O_EXCL", ", 0)")
};

bool Is(const std::string& line, const Step& s) {
  // A descriptor shows its path as <path>; an unlink names its path in quotes.
  return line.find(" " + s.call + "(") != std::string::npos &&
         (line.find(s.file + ">") != std::string::npos ||
          line.find(s.file + "\"") != std::string::npos) &&
         line.find(s.also) != std::string::npos;
}

// The last change to the file (a write or a cut) is followed by a sync of it that succeeded,
// before the file is closed.
void ExpectSyncedAfterLastChange(const std::vector<std::string>& trace, const std::string& file) {
  int last_change = -1;
  for (int i = 0; i < static_cast<int>(trace.size()); ++i) {
    if (Is(trace[i], {"pwrite64", file}) || Is(trace[i], {"write", file}) ||
        Is(trace[i], {"ftruncate", file})) {
      last_change = i;
    }
  }
  ASSERT_NE(last_change, -1) << file << " was never written";
  for (int i = last_change + 1; i < static_cast<int>(trace.size()); ++i) {
    if (Is(trace[i], {"fsync", file}) || Is(trace[i], {"fdatasync", file})) {
      EXPECT_NE(trace[i].find(") = 0"), std::string::npos) << trace[i];
      return;
    }
    if (Is(trace[i], {"close", file})) break;
  }
  ADD_FAILURE() << file << " was closed or left without a sync after line " << last_change << ": "
                << trace[last_change];
}

TEST(DurabilityTest, EveryChangeToTheDatabaseAndTheExportReachesTheDisk) {
  if (!PathExists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  const std::string day_before_export = "/" + std::string(kDayBefore.short_date) + ".CDF";
  struct Case {
    std::string name;
    std::string database;  // before the run
    std::vector<std::string> synced;
    std::vector<std::string> names_after;  // the records after the run: what kind of run it was
  } cases[] = {
      {"a new caller appended",
       RecordsFile({MakeRecord("MARY JONES", 36000, 1, kFixtureDay.number)}),
       {"/QUILMA.DB"},
       {"MARY JONES", "JOHN SMITH"}},
      {"a returning caller merged",
       RecordsFile({MakeRecord("JOHN SMITH", 36000, 1, kFixtureDay.number)}),
       {"/QUILMA.DB"},
       {"JOHN SMITH"}},
      {"the first call of a day",
       RecordsFile({MakeRecord("YESTERDAY", 36000, 1, kDayBefore.number)}),
       {day_before_export, "/QUILMA.DB"},
       {"JOHN SMITH"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation install;
    WriteFile(install.dir.File("QUILMA.DB"), c.database);
    std::vector<std::string> trace = Traced(install);
    for (const std::string& file : c.synced) ExpectSyncedAfterLastChange(trace, file);
    EXPECT_EQ(install.RecordedNames(), c.names_after);
    EXPECT_EQ(PathExists(install.dir.File(day_before_export.substr(1))), c.synced.size() == 2);
  }
}

// The steps of a day's export that must reach the disk in this order, each checked between two
// anchors (the first line of each after the last): a sync that is dropped, or moved past the
// step it guards, fails its rule.
TEST(DurabilityTest, TheExportsStepsReachTheDiskInTheirOrder) {
  if (!PathExists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  struct Rule {
    std::string name;
    Step from, to;
    std::vector<Step> between;
  };
  const Step dir_sync{"fsync", "<DIR"};
  const Step export_created{"openat", ".CDF", "O_EXCL"};
  const Step note_created{"openat", "/QUILMA.JNL", "O_CREAT"};
  const Step first_export_byte{"pwrite64", ".CDF"};
  const Step database_cut{"ftruncate", "/QUILMA.DB", ", 0)"};
  const Step note_removed{"unlink", "QUILMA.JNL"};
  const Step new_record{"pwrite64", "/QUILMA.DB"};
  const Rule export_entry{"the new export file's entry is synced before the note is made",
                          export_created,
                          note_created,
                          {dir_sync}};
  const Rule note{"the note and its entry are synced before the export's first byte",
                  note_created,
                  first_export_byte,
                  {{"pwrite64", "/QUILMA.JNL"}, {"fsync", "/QUILMA.JNL"}, dir_sync}};
  const Rule exported{"the export is synced before the database is cut",
                      first_export_byte,
                      database_cut,
                      {{"fsync", ".CDF"}}};
  const Rule cut{"the cut is synced before the note goes",
                 database_cut,
                 note_removed,
                 {{"fsync", "/QUILMA.DB"}}};
  const Rule removed{"the note's removal is synced before the new day's first record",
                     note_removed,
                     new_record,
                     {dir_sync}};
  const Rule cut_back{"a cut-back export is synced before its note goes",
                      {"ftruncate", ".CDF"},
                      note_removed,
                      {{"fsync", ".CDF"}}};
  const std::string older_day = RecordsFile({MakeRecord("YESTERDAY", 36000, 1, kDayBefore.number)});
  const std::string export_name = std::string(kDayBefore.short_date) + ".CDF";
  struct Case {
    std::string name;
    std::string export_before, note;  // "" for none
    std::vector<Rule> rules;
  } cases[] = {
      {"the first call of a day", "", "", {export_entry, note, exported, cut, removed}},
      {"a second block for the day",
       "\"TOTALS FOR " + std::string(kDayBefore.short_date) + "\",0,0,0,0,0,0,0,0,0\r\n",
       "",
       {note, exported, cut, removed}},
      {"an export cut short by a crash",
       "\"YESTERDAY\",1,\"",
       export_name + "\r\n0\r\n",
       {cut_back, note, exported, cut, removed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation install;
    WriteFile(install.dir.File("QUILMA.DB"), older_day);
    if (!c.export_before.empty()) WriteFile(install.dir.File(export_name), c.export_before);
    if (!c.note.empty()) WriteFile(install.dir.File("QUILMA.JNL"), c.note);
    std::vector<std::string> trace =
        Traced(install, "openat,write,pwrite64,ftruncate,fsync,fdatasync,unlink");
    for (std::string& line : trace) {  // the work directory, however the run names it
      for (size_t at; (at = line.find("<" + install.dir.path() + ">")) != std::string::npos;) {
        line.replace(at, install.dir.path().size() + 2, "<DIR>");
      }
    }
    auto find = [&](const Step& s, size_t from) {
      while (from < trace.size() && !Is(trace[from], s)) ++from;
      return from;
    };
    for (const Rule& r : c.rules) {
      SCOPED_TRACE(r.name);
      const size_t from = find(r.from, 0);
      const size_t to = find(r.to, from + 1);
      ASSERT_LT(to, trace.size()) << "no " << r.from.call << " then " << r.to.call;
      size_t at = from;
      for (const Step& s : r.between) {
        at = find(s, at + 1);
        EXPECT_LT(at, to) << s.call << " of " << s.file << " is missing or too late";
      }
    }
    // The day's lines follow what the export held before them, or what the note kept of it.
    const size_t kept = c.note.empty() ? c.export_before.size() : 0;
    EXPECT_EQ(ReadFile(install.dir.File(export_name))
                  .find("\"YESTERDAY\",1,\"" + std::string(kDayBefore.short_date)),
              kept);
    EXPECT_EQ(install.RecordedNames(), std::vector<std::string>{"JOHN SMITH"});
  }
}

}  // namespace
}  // namespace trovex::testing

#include "callerlog/exclusion_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/faulty_file_system.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

using namespace std::string_literals;
using testing::TempDir;
using testing::WriteFile;

// The entries as the check reads them, in order (the name matches none of them).
std::vector<std::string> Entries(FileSystem& files, const std::string& path) {
  std::vector<std::string> entries;
  IsExcluded(testing::TestEnv(files).env, path, "\x01", [&](int64_t line, const ExclusionEntry& e) {
    EXPECT_EQ(line, static_cast<int64_t>(entries.size()) + 1);
    entries.emplace_back(e.cut ? "(cut) " + std::string(e.text) : std::string(e.text));
  });
  return entries;
}

TEST(IsExcludedTest, OneTrimmedEntryPerLine) {
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> entries;
  } cases[] = {
      {"empty file", "", {}},
      {"last line without line end", "BAD GUY\r\nWORSE GUY", {"BAD GUY", "WORSE GUY"}},
      {"Ctrl-Z after the last line end", "BAD GUY\r\n\x1A", {"BAD GUY"}},
      {"Ctrl-Z inside the file", "BAD GUY\r\nWOR\x1ASE GUY\r\nTHIRD\r\n", {"BAD GUY", "WOR"}},
      {"LF-only lines", "BAD GUY\nWORSE GUY\n", {"BAD GUY\nWORSE GUY\n"}},
      {"LF alone after the last line end", "BAD GUY\r\n\n\n", {"BAD GUY"}},
      {"blanks around an entry", "  BAD GUY \0\r\n\tTAB\r\n"s, {"BAD GUY", "\tTAB"}},
      {"blanks inside an entry", "BAD \0 GUY  \r\n"s, {"BAD \0 GUY"s}},
      {"empty lines", "\r\n\r\nBAD GUY\r\n", {"", "", "BAD GUY"}},
      {"a long entry is cut", std::string(5000, 'X') + "\r\nOK\r\n",
       {"(cut) " + std::string(kEntryBytesKept, 'X'), "OK"}},
      {"long blanks around an entry", std::string(5000, ' ') + "OK" + std::string(5000, ' '),
       {"OK"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir.File("TCAN"), c.bytes);
    EXPECT_EQ(Entries(SystemFileSystem(), dir.File("TCAN")), c.entries) << c.name;
  }
  for (const std::string& none : {dir.File("NO SUCH FILE"), std::string(), dir.path()}) {
    const ExclusionCheck check = IsExcluded(testing::TestEnv().env, none, "BAD GUY");
    EXPECT_EQ(check.outcome, ExclusionOutcome::kNotListed) << none;
    EXPECT_EQ(check.line, 0);
  }
}

// The first entry that equals the trimmed name, byte for byte: the one the status screen names.
TEST(IsExcludedTest, GivesTheFirstExactlyMatchingEntry) {
  const std::string list =
      "\r\nBad Guy\r\n  BAD GUY\r\nBAD GUY\r\nABCDEFGHIJKLMNOPQRSTUVWXY\r\n"
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n";
  struct Case {
    std::string name;
    int line;  // of the matching entry, 0 for none
  } cases[] = {
      {"BAD GUY", 3},   {"Bad Guy", 2}, {"bad guy", 0},
      {"BAD  GUY", 0},  {"BAD", 0},     {"ABCDEFGHIJKLMNOPQRSTUVWXY", 5},
  };
  TempDir dir;
  WriteFile(dir.File("TCAN"), list);
  for (const Case& c : cases) {
    const ExclusionCheck check = IsExcluded(testing::TestEnv().env, dir.File("TCAN"), c.name);
    EXPECT_EQ(check.outcome, c.line ? ExclusionOutcome::kListed : ExclusionOutcome::kNotListed)
        << c.name;
    EXPECT_EQ(check.line, c.line ? c.line : 6) << c.name;
    EXPECT_EQ(check.entry, c.line ? c.name : "") << c.name;
  }
}

// A list of any length is read to its end: no count of its lines can wrap to a failure or to
// a shorter list.
TEST(IsExcludedTest, ListsOfAnyLengthAreReadWhole) {
  TempDir dir;
  for (int lines : {32767, 32768, 65535, 65536, 65537, 200000}) {
    std::string list;
    for (int i = 1; i < lines; ++i) list += "NOBODY " + std::to_string(i) + "\r\n";
    WriteFile(dir.File("TCAN"), list + "BAD GUY\r\n");
    const ExclusionCheck check = IsExcluded(testing::TestEnv().env, dir.File("TCAN"), "BAD GUY");
    EXPECT_EQ(check.outcome, ExclusionOutcome::kListed) << lines;
    EXPECT_EQ(check.line, lines);
    const ExclusionCheck none = IsExcluded(testing::TestEnv().env, dir.File("TCAN"), "GOOD GUY");
    EXPECT_EQ(none.outcome, ExclusionOutcome::kNotListed) << lines;
    EXPECT_EQ(none.line, lines);
  }
}

// A list that is there but cannot be read whole names nobody the run could trust: unreadable,
// never "not listed", wherever the read fails.
TEST(IsExcludedTest, AListThatCannotBeReadWholeIsUnreadable) {
  TempDir dir;
  WriteFile(dir.File("TCAN"), std::string(70000, ' ') + "\r\nBAD GUY\r\n");
  for (int64_t from : {0, 1, 65535, 65536, 70001}) {
    testing::FaultyFileSystem files;
    files.fail_reads_of = "TCAN";
    files.fail_reads_from = from;
    EXPECT_EQ(IsExcluded(testing::TestEnv(files).env, dir.File("TCAN"), "GOOD GUY").outcome,
              ExclusionOutcome::kUnreadable)
        << from;
  }
  testing::FaultyFileSystem files;
  files.fail_opens_of = "TCAN";
  files.open_failure = OpenFailure::kAccessDenied;
  EXPECT_EQ(IsExcluded(testing::TestEnv(files).env, dir.File("TCAN"), "GOOD GUY").outcome,
            ExclusionOutcome::kUnreadable);
}

#ifndef _WIN32
// The list is read with deny-none, so nodes reading it at the same moment, or a host
// reading it, never make a node run without its exclusions.
TEST(IsExcludedTest, ReadsWhileAnotherProcessReadsTheList) {
  TempDir dir;
  WriteFile(dir.File("TCAN"), "BAD GUY\r\n");
  testing::HeldFile reader(dir.File("TCAN"), "shared", 2000);
  EXPECT_EQ(IsExcluded(testing::TestEnv().env, dir.File("TCAN"), "BAD GUY").outcome,
            ExclusionOutcome::kListed);
}
#endif

}  // namespace
}  // namespace trovex

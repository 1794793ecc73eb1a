#include "callerlog/exclusion_list.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures.h"

namespace trovex {
namespace {

using namespace std::string_literals;
using testing::TempDir;
using testing::WriteFile;

TEST(LoadExclusionListTest, OneTrimmedEntryPerCountedLine) {
  struct Case {
    std::string name;
    std::string bytes;
    ExclusionList entries;
  } cases[] = {
      {"empty file", "", {}},
      {"last line without line end", "BAD GUY\r\nWORSE GUY", {"BAD GUY", "WORSE GUY"}},
      {"Ctrl-Z after the last line end", "BAD GUY\r\n\x1A", {"BAD GUY", ""}},
      {"Ctrl-Z inside the file", "BAD GUY\r\nWOR\x1ASE GUY\r\nTHIRD\r\n", {"BAD GUY", "WOR", ""}},
      {"LF-only lines", "BAD GUY\nWORSE GUY\n", {"BAD GUY\nWORSE GUY\n"}},
      {"blanks around an entry", "  BAD GUY \0\r\n\tTAB\r\n"s, {"BAD GUY", "\tTAB"}},
      {"empty lines", "\r\n\r\nBAD GUY\r\n", {"", "", "BAD GUY"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir.File("TCAN"), c.bytes);
    EXPECT_EQ(LoadExclusionList(SystemFileSystem(), dir.File("TCAN")), c.entries) << c.name;
  }
  EXPECT_EQ(LoadExclusionList(SystemFileSystem(), dir.File("NO SUCH FILE")), ExclusionList{});
  EXPECT_EQ(LoadExclusionList(SystemFileSystem(), ""), ExclusionList{});
}

#ifndef _WIN32
// Counting takes a shared hold, so nodes counting the list at the same moment, or a host
// reading it, never make a node run without its exclusions.
TEST(LoadExclusionListTest, LoadsWhileAnotherProcessReadsTheList) {
  TempDir dir;
  WriteFile(dir.File("TCAN"), "BAD GUY\r\n");
  testing::HeldFile reader(dir.File("TCAN"), "shared", 2000);
  EXPECT_EQ(LoadExclusionList(SystemFileSystem(), dir.File("TCAN")), ExclusionList{"BAD GUY"});
}
#endif

// The first entry that equals the trimmed name, byte for byte: the one the status screen names.
TEST(IsExcludedTest, GivesTheFirstExactlyMatchingEntry) {
  const ExclusionList list = {"",
                              "Bad Guy",
                              "BAD GUY",
                              "BAD GUY",
                              "ABCDEFGHIJKLMNOPQRSTUVWXY",
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
  struct Case {
    std::string name;
    int entry;  // index of the matching entry, -1 for none
  } cases[] = {
      {"BAD GUY", 2},   {"Bad Guy", 1}, {"bad guy", -1},
      {"BAD  GUY", -1}, {"BAD", -1},    {"ABCDEFGHIJKLMNOPQRSTUVWXY", 4},
  };
  for (const Case& c : cases) {
    const std::string* match = IsExcluded(c.name, list);
    EXPECT_EQ(match, c.entry < 0 ? nullptr : &list[c.entry]) << c.name;
  }
  EXPECT_EQ(IsExcluded("BAD GUY", {}), nullptr);
}

}  // namespace
}  // namespace trovex

#include "callerlog/exclusion_list.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures.h"

namespace trovex {
namespace {

using namespace std::string_literals;
using testing::TempDir;
using testing::TestConsole;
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
    EXPECT_EQ(LoadExclusionList(dir.File("TCAN")), c.entries) << c.name;
  }
  EXPECT_EQ(LoadExclusionList(dir.File("NO SUCH FILE")), ExclusionList{});
  EXPECT_EQ(LoadExclusionList(""), ExclusionList{});
}

// Counting takes a shared hold, so nodes counting the list at the same moment, or a host
// reading it, never make a node run without its exclusions.
TEST(LoadExclusionListTest, LoadsWhileAnotherProcessReadsTheList) {
  TempDir dir;
  WriteFile(dir.File("TCAN"), "BAD GUY\r\n");
  testing::HeldFile reader(dir.File("TCAN"), "shared", 2000);
  EXPECT_EQ(LoadExclusionList(dir.File("TCAN")), ExclusionList{"BAD GUY"});
}

TEST(IsExcludedTest, ExactMatchShowsTheEntryOnRow6) {
  const ExclusionList list = {"",
                              "Bad Guy",
                              "BAD GUY",
                              "BAD GUY",
                              "ABCDEFGHIJKLMNOPQRSTUVWXY",
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
  struct Case {
    std::string name;
    bool excluded;
    std::string row6;
  } cases[] = {
      {"BAD GUY", true, "CALLER BAD GUY excluded ...."},
      {"Bad Guy", true, "CALLER Bad Guy excluded ...."},
      {"bad guy", false, ""},
      {"BAD  GUY", false, ""},
      {"BAD", false, ""},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", true, "CALLER ABCDEFGHIJKLMNOPQRSTUVWXY excluded ...."},
  };
  for (const Case& c : cases) {
    TestConsole().Clear();
    EXPECT_EQ(IsExcluded(c.name, list), c.excluded) << c.name;
    EXPECT_EQ(TestConsole().Row(6), c.row6);
  }
  EXPECT_FALSE(IsExcluded("BAD GUY", {}));
}

}  // namespace
}  // namespace trovex

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/file.h"
#include "tests/fixtures.h"

namespace trovex {
namespace {

// A folder's listing names a file only as it is spelled: a name the OEM code page cannot spell
// is left out, never listed as the look-alike that Windows' best fit makes of it (12-17-26.CDF
// for one with a fullwidth 1), which would be another file.
TEST(Win32FileNamesTest, ANameTheCodePageCannotSpellIsNotListed) {
  if (GetOEMCP() != 437 && GetOEMCP() != 850) GTEST_SKIP() << "OEM code page " << GetOEMCP();
  testing::TempDir dir;
  const std::filesystem::path folder(dir.path());
  for (const wchar_t* name : {L"N\u00D6DE1.CFG", L"\uFF112-17-26.CDF", L"12-18-26\uFF0ECDF"}) {
    std::ofstream(folder / name) << "x";
  }
  std::optional<std::vector<std::string>> names = SystemFileSystem().FileNames(dir.path());
  ASSERT_TRUE(names.has_value());
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, std::vector<std::string>{"N\231DE1.CFG"});
}

}  // namespace
}  // namespace trovex

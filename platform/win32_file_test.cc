#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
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

// A writer waiting for readers to finish claims the next turn: readers that come now are
// refused their hold, the ones holding finish, and the writer gets in beside its own claim.
// A second writer cannot claim the same turn, and a reader gets in again once the claim is
// given up.
TEST(Win32FileTest, AWritersClaimedTurnKeepsNewReadersOut) {
  testing::TempDir dir;
  const std::string path = dir.File("QUILMA.DB");
  testing::WriteFile(path, "records");
  FileSystem& files = SystemFileSystem();
  auto read = [&] { return files.Open(path, Access::kRead, Share::kDenyNone); };
  auto write = [&] { return files.Open(path, Access::kReadWrite, Share::kCompatibility); };
  OpenResult reader = read();
  ASSERT_NE(reader.file, nullptr);
  EXPECT_EQ(write().failure, OpenFailure::kSharingViolation);
  std::unique_ptr<TurnClaim> turn = files.ClaimTurn(path);
  ASSERT_NE(turn, nullptr);
  EXPECT_EQ(files.ClaimTurn(path), nullptr);
  OpenResult late = read();
  EXPECT_EQ(late.file, nullptr);
  EXPECT_EQ(late.failure, OpenFailure::kLockViolation);
  EXPECT_EQ(write().failure, OpenFailure::kSharingViolation);  // the reader still holds
  reader.file.reset();
  OpenResult writer = write();
  ASSERT_NE(writer.file, nullptr);
  EXPECT_EQ(read().failure, OpenFailure::kSharingViolation);
  writer.file.reset();
  turn.reset();
  EXPECT_NE(read().file, nullptr);
  EXPECT_NE(files.ClaimTurn(path), nullptr);
}

}  // namespace
}  // namespace trovex

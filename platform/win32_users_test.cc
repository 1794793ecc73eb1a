#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/users.h"
#include "platform/win32_text.h"

namespace trovex {
namespace {

// --check names the user whose rights it judges by: this process's, by Windows' own name.
TEST(Win32UsersTest, ThisUserHasItsName) {
  wchar_t name[257];
  DWORD size = sizeof name / sizeof name[0];
  ASSERT_TRUE(GetUserNameW(name, &size));
  EXPECT_EQ(ThisUser().name, PcText(name));
  EXPECT_FALSE(ThisUser().name.empty());
}

}  // namespace
}  // namespace trovex

// Users on Windows: files have no owners and modes that --check could weigh, so a check judges
// by this process's own rights alone, as the system answers each open.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/users.h"
#include "platform/win32_text.h"

namespace trovex {
namespace {

// The name this process runs as, in the PC character set. GetUserNameW lives in advapi32,
// which every Windows has but which the program does not import: it is looked up when a check
// asks, so that a run never loads it.
std::string OwnName() {
  using GetUserNameFunction = BOOL(WINAPI*)(LPWSTR, LPDWORD);
  HMODULE advapi = LoadLibraryW(L"advapi32.dll");
  if (advapi == nullptr) return "";
  const auto get_user_name = reinterpret_cast<GetUserNameFunction>(
      reinterpret_cast<void*>(GetProcAddress(advapi, "GetUserNameW")));
  std::wstring name(257, L'\0');  // a user name's longest, and its NUL
  DWORD size = static_cast<DWORD>(name.size());
  const bool got = get_user_name != nullptr && get_user_name(name.data(), &size) && size > 0;
  FreeLibrary(advapi);
  if (!got) return "";
  name.resize(size - 1);  // the count includes the NUL
  return PcText(name);
}

}  // namespace

bool User::InGroup(int64_t gid) const {
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

User ThisUser() {
  User user;
  user.name = OwnName();
  if (user.name.empty()) user.name = "the user of this process";  // Windows gave no name
  return user;
}

std::optional<User> FindUser(const std::string&) { return std::nullopt; }

std::optional<User> UserById(int64_t) { return std::nullopt; }

std::string GroupName(int64_t gid) { return std::to_string(gid); }

}  // namespace trovex

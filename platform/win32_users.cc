// Users on Windows: files have no owners and modes that --check could weigh, so a check judges
// by this process's own rights alone, as the system answers each open.
#include <algorithm>
#include <optional>
#include <string>

#include "platform/users.h"

namespace trovex {

bool User::InGroup(int64_t gid) const {
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

User ThisUser() { return {}; }

std::optional<User> FindUser(const std::string&) { return std::nullopt; }

std::optional<User> UserById(int64_t) { return std::nullopt; }

std::string GroupName(int64_t gid) { return std::to_string(gid); }

}  // namespace trovex

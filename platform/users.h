// The system's users, for --check: whose rights decide whether a node's run could do what it
// does. Names are looked up here and only for the check; the run itself never asks.
#ifndef TROVEX_PLATFORM_USERS_H_
#define TROVEX_PLATFORM_USERS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trovex {

struct User {
  int64_t uid = -1;             // -1 where the system has no owners of files
  std::vector<int64_t> groups;  // the primary group first, then the others
  std::string name;             // the name, or the number where no name is known
  uint32_t umask = 022;         // the permissions a new file does not get
  bool IsRoot() const { return uid == 0; }
  bool InGroup(int64_t gid) const;
};

// This process's user: its effective numbers, groups and umask.
User ThisUser();
// A user by name or by number, with the groups the system gives it; nullopt when unknown.
std::optional<User> FindUser(const std::string& name_or_number);
std::optional<User> UserById(int64_t uid);
// A group's name, or its number where no name is known.
std::string GroupName(int64_t gid);

}  // namespace trovex

#endif  // TROVEX_PLATFORM_USERS_H_

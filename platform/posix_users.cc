// Users on Linux: the password and group databases, through the C library.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "platform/users.h"

namespace trovex {
namespace {

std::optional<User> FromEntry(const struct passwd& entry) {
  User user;
  user.uid = entry.pw_uid;
  user.name = entry.pw_name;
  // Room for 64 groups is tried first. When that is too small, getgrouplist fails and leaves the
  // number needed in count: a user in 70 groups gets a second call with room for 70. If that fails
  // too, only the primary group is kept.
  int count = 64;
  std::vector<gid_t> groups(count);
  if (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
    groups.resize(count);
    if (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) count = 0;
  }
  groups.resize(std::max(count, 0));
  user.groups.push_back(entry.pw_gid);
  for (gid_t g : groups) {
    // The list from getgrouplist holds the primary group as well, which is already in front.
    if (g != entry.pw_gid) user.groups.push_back(g);
  }
  user.umask = ThisUser().umask;  // another user's own is not known: the node's batch sets it
  return user;
}

}  // namespace

bool User::InGroup(int64_t gid) const {
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

User ThisUser() {
  User user;
  user.uid = geteuid();
  user.groups.push_back(getegid());
  const int n = getgroups(0, nullptr);
  std::vector<gid_t> others(n > 0 ? n : 0);
  // The first call only counts. A second result other than n leaves the effective group alone in
  // the list.
  if (n > 0 && getgroups(n, others.data()) == n) {
    for (gid_t g : others) {
      if (g != getegid()) user.groups.push_back(g);
    }
  }
  // umask gives the old mask only by setting a new one, so the second call puts it back.
  const mode_t mask = umask(0);
  umask(mask);
  user.umask = mask;
  char buffer[4096];
  struct passwd entry, *found = nullptr;
  getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found);
  user.name = found ? found->pw_name : std::to_string(user.uid);
  return user;
}

std::optional<User> FindUser(const std::string& name) {
  char buffer[4096];
  struct passwd entry, *found = nullptr;
  getpwnam_r(name.c_str(), &entry, buffer, sizeof buffer, &found);
  // The strings of entry lie in buffer, so FromEntry copies the name before this function returns.
  if (found) return FromEntry(entry);
  int64_t uid = -1;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), uid);
  // The whole text must be a number that is not negative: "12x" stops at the x and "-5" is below
  // zero, so both give nullopt.
  if (name.empty() || error != std::errc() || end != name.data() + name.size() || uid < 0) {
    return std::nullopt;
  }
  return UserById(uid);
}

std::optional<User> UserById(int64_t uid) {
  char buffer[4096];
  struct passwd entry, *found = nullptr;
  getpwuid_r(static_cast<uid_t>(uid), &entry, buffer, sizeof buffer, &found);
  if (found) return FromEntry(entry);
  // A number no account has: its rights are those of the owner's bits and of "other".
  User user;
  // No group is added, so InGroup is false for every gid.
  user.uid = uid;
  user.name = std::to_string(uid);
  user.umask = ThisUser().umask;
  return user;
}

std::string GroupName(int64_t gid) {
  char buffer[4096];
  struct group entry, *found = nullptr;
  getgrgid_r(static_cast<gid_t>(gid), &entry, buffer, sizeof buffer, &found);
  return found ? found->gr_name : std::to_string(gid);
}

}  // namespace trovex

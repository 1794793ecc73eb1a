#include "platform/replacement_rights.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace trovex {
namespace {

constexpr uint32_t kOwnGroup = 100, kOtherGroup = 200, kFolderGroup = 300;

// A file of the given mode and group, to be replaced.
std::optional<ReplacedFile> Old(uint32_t mode, std::optional<uint32_t> group = kOwnGroup) {
  return ReplacedFile{.mode = mode, .group = group};
}

// The three ways a new file comes by its rights: made with its mode at once; made private,
// then given its mode; made private, then given the old file's group and its mode.
ReplacementRights AtOnce(uint32_t mode, std::optional<uint32_t> group) {
  return {.mode = mode, .group = group, .make_mode = mode};
}
ReplacementRights ModeAfter(uint32_t mode, uint32_t group) {
  return {.mode = mode, .group = group, .change_mode = true};
}
ReplacementRights GroupAndModeAfter(uint32_t mode, uint32_t group, bool refused = false) {
  return {
      .refused = refused, .mode = mode, .group = group, .change_group = true, .change_mode = true};
}

TEST(ReplacementRightsTest, TheNewFileTakesTheOldOnesModeAndGroupOrTheDefaults) {
  constexpr bool kRefused = true;
  struct Case {
    std::string name;
    ReplacementMaking making;
    ReplacementRights rights;
  } cases[] = {
      {"no old file, umask 022",
       {.umask = 022, .made_with_group = kOwnGroup},
       AtOnce(0644, kOwnGroup)},
      {"no old file, umask 077",
       {.umask = 077, .made_with_group = kOwnGroup},
       AtOnce(0600, kOwnGroup)},
      {"no old file, umask 002",
       {.umask = 002, .made_with_group = kOwnGroup},
       AtOnce(0664, kOwnGroup)},
      {"no old file, in a set-group-ID folder of a group this user is not in",
       {.umask = 022, .made_with_group = kFolderGroup, .may_give_group = false},
       AtOnce(0644, kFolderGroup)},
      // The umask takes nothing of the old mode.
      {"an old file without group write, umask 022",
       {.old = Old(0644), .umask = 022, .made_with_group = kOwnGroup},
       AtOnce(0644, kOwnGroup)},
      {"an old file with group write, umask 002",
       {.old = Old(0664), .umask = 002, .made_with_group = kOwnGroup},
       AtOnce(0664, kOwnGroup)},
      // The umask would take a bit of the old mode, or the mode has more than permissions.
      {"an old file with group write, umask 022",
       {.old = Old(0664), .umask = 022, .made_with_group = kOwnGroup},
       ModeAfter(0664, kOwnGroup)},
      {"an old file readable by its group, umask 077",
       {.old = Old(0640), .umask = 077, .made_with_group = kOwnGroup},
       ModeAfter(0640, kOwnGroup)},
      {"an old file with the set-group-ID bit",
       {.old = Old(02664), .umask = 002, .made_with_group = kOwnGroup},
       ModeAfter(02664, kOwnGroup)},
      {"a name of its own, which its make keeps private",
       {.old = Old(0644), .umask = 022, .made_with_group = kOwnGroup, .make_takes_mode = false},
       ModeAfter(0644, kOwnGroup)},
      // Another group than the one it is made with.
      {"an old file of another group this user is in",
       {.old = Old(0664, kOtherGroup), .umask = 002, .made_with_group = kOwnGroup},
       GroupAndModeAfter(0664, kOtherGroup)},
      {"an old file of a group this user is not in",
       {.old = Old(0644, kOtherGroup), .made_with_group = kOwnGroup, .may_give_group = false},
       GroupAndModeAfter(0644, kOtherGroup, kRefused)},
      // A set-group-ID folder gives the new file its group as it is made.
      {"in a set-group-ID folder, an old file of the folder's group this user is not in",
       {.old = Old(0644, kFolderGroup), .made_with_group = kFolderGroup, .may_give_group = false},
       AtOnce(0644, kFolderGroup)},
      {"in a set-group-ID folder, an old file of this user's own group",
       {.old = Old(0644, kOwnGroup), .made_with_group = kFolderGroup},
       GroupAndModeAfter(0644, kOwnGroup)},
      // A system without groups has none to give.
      {"a system without groups", {.old = Old(0644, std::nullopt)}, AtOnce(0644, std::nullopt)},
      {"a maker without groups, an old file of one",
       {.old = Old(0644, kOtherGroup), .may_give_group = false},
       GroupAndModeAfter(0644, kOtherGroup, kRefused)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReplacementRights got = DecideReplacementRights(c.making);
    EXPECT_EQ(got.refused, c.rights.refused);
    EXPECT_EQ(got.mode, c.rights.mode);
    EXPECT_EQ(got.group, c.rights.group);
    EXPECT_EQ(got.make_mode, c.rights.make_mode);
    EXPECT_EQ(got.change_group, c.rights.change_group);
    EXPECT_EQ(got.change_mode, c.rights.change_mode);
  }
}

}  // namespace
}  // namespace trovex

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

TEST(ReplacementRightsTest, TheNewFileTakesTheOldOnesModeAndGroupOrTheDefaults) {
  struct Case {
    std::string name;
    ReplacementMaking making;
    ReplacementRights rights;
  } cases[] = {
      {"no old file, umask 022",
       {.umask = 022, .made_with_group = kOwnGroup},
       {.mode = 0644, .group = kOwnGroup, .make_mode = 0644}},
      {"no old file, umask 077",
       {.umask = 077, .made_with_group = kOwnGroup},
       {.mode = 0600, .group = kOwnGroup, .make_mode = 0600}},
      {"no old file, umask 002",
       {.umask = 002, .made_with_group = kOwnGroup},
       {.mode = 0664, .group = kOwnGroup, .make_mode = 0664}},
      {"no old file, in a set-group-ID folder of a group this user is not in",
       {.umask = 022, .made_with_group = kFolderGroup, .may_give_group = false},
       {.mode = 0644, .group = kFolderGroup, .make_mode = 0644}},
      // The umask takes nothing of the old mode: made with it at once.
      {"an old file without group write, umask 022",
       {.old = Old(0644), .umask = 022, .made_with_group = kOwnGroup},
       {.mode = 0644, .group = kOwnGroup, .make_mode = 0644}},
      {"an old file with group write, umask 002",
       {.old = Old(0664), .umask = 002, .made_with_group = kOwnGroup},
       {.mode = 0664, .group = kOwnGroup, .make_mode = 0664}},
      // The umask would take a bit of the old mode: made private, then given it.
      {"an old file with group write, umask 022",
       {.old = Old(0664), .umask = 022, .made_with_group = kOwnGroup},
       {.mode = 0664, .group = kOwnGroup, .make_mode = 0600, .change_mode = true}},
      {"an old file readable by its group, umask 077",
       {.old = Old(0640), .umask = 077, .made_with_group = kOwnGroup},
       {.mode = 0640, .group = kOwnGroup, .make_mode = 0600, .change_mode = true}},
      {"an old file with the set-group-ID bit",
       {.old = Old(02664), .umask = 002, .made_with_group = kOwnGroup},
       {.mode = 02664, .group = kOwnGroup, .make_mode = 0600, .change_mode = true}},
      {"a name of its own, which its make keeps private",
       {.old = Old(0644), .umask = 022, .made_with_group = kOwnGroup, .make_takes_mode = false},
       {.mode = 0644, .group = kOwnGroup, .make_mode = 0600, .change_mode = true}},
      // Another group: given after the make, and the mode after it.
      {"an old file of another group this user is in",
       {.old = Old(0664, kOtherGroup), .umask = 002, .made_with_group = kOwnGroup},
       {.mode = 0664,
        .group = kOtherGroup,
        .make_mode = 0600,
        .change_group = true,
        .change_mode = true}},
      {"an old file of a group this user is not in",
       {.old = Old(0644, kOtherGroup),
        .umask = 022,
        .made_with_group = kOwnGroup,
        .may_give_group = false},
       {.refused = true,
        .mode = 0644,
        .group = kOtherGroup,
        .make_mode = 0600,
        .change_group = true,
        .change_mode = true}},
      // A set-group-ID folder gives the new file its group as it is made.
      {"in a set-group-ID folder, an old file of the folder's group this user is not in",
       {.old = Old(0644, kFolderGroup),
        .umask = 022,
        .made_with_group = kFolderGroup,
        .may_give_group = false},
       {.mode = 0644, .group = kFolderGroup, .make_mode = 0644}},
      {"in a set-group-ID folder, an old file of this user's own group",
       {.old = Old(0644, kOwnGroup), .umask = 022, .made_with_group = kFolderGroup},
       {.mode = 0644,
        .group = kOwnGroup,
        .make_mode = 0600,
        .change_group = true,
        .change_mode = true}},
      // A system without groups has none to give.
      {"a system without groups",
       {.old = Old(0644, std::nullopt), .umask = 022},
       {.mode = 0644, .make_mode = 0644}},
      {"a maker without groups, an old file of one",
       {.old = Old(0644, kOtherGroup), .umask = 022, .may_give_group = false},
       {.refused = true,
        .mode = 0644,
        .group = kOtherGroup,
        .make_mode = 0600,
        .change_group = true,
        .change_mode = true}},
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

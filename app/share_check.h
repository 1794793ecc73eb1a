// What --check says of the file systems the board's shared folders lie on: a folder that
// nodes on other machines reach through a share that does not pass their locks to the
// server (or serves stale lengths) loses calls on a board of more than one machine.
#ifndef TROVEX_APP_SHARE_CHECK_H_
#define TROVEX_APP_SHARE_CHECK_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/mount.h"

namespace trovex {

// The danger of a mount for a board whose nodes run on several machines, with the mount
// option to change; nullopt when there is none to see.
std::optional<std::string> ShareDanger(const Mount& mount);

// Each folder's danger, named with the folder, in the folders' order (a folder on the same
// mount as one before it is named once). table is the mount table to read.
std::vector<std::string> ShareDangers(const std::vector<std::string>& folders,
                                      const std::string& table = "/proc/self/mounts");

}  // namespace trovex

#endif  // TROVEX_APP_SHARE_CHECK_H_

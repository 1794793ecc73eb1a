// The file systems this machine has mounted, from its mount table: what a folder of the board
// lies on, and how it was mounted.
#ifndef TROVEX_PLATFORM_MOUNT_H_
#define TROVEX_PLATFORM_MOUNT_H_

#include <optional>
#include <string>

namespace trovex {

struct Mount {
  std::string point;    // where it is mounted
  std::string type;     // "nfs", "cifs", "ext4", "fuse.sshfs"...
  std::string options;  // as the table lists them, comma-separated
};

// The mount that holds the folder: of the table's entries (in the form of /proc/self/mounts)
// the last one whose point is the longest leading part of the folder's full path. nullopt
// where the system keeps no such table, the table cannot be read or the folder cannot be
// resolved.
std::optional<Mount> MountOf(const std::string& folder,
                             const std::string& table = "/proc/self/mounts");

}  // namespace trovex

#endif  // TROVEX_PLATFORM_MOUNT_H_

// What a file made to take an existing file's place is given of it: the old file's mode and
// group, so that whoever could read the old file can read the new, and the defaults of a new
// file where there is none. The system's rule, in one place: the real replacement carries it
// out with its calls, and --check's dry file system tells from it what the run would make.
#ifndef TROVEX_PLATFORM_REPLACEMENT_RIGHTS_H_
#define TROVEX_PLATFORM_REPLACEMENT_RIGHTS_H_

#include <cstdint>
#include <optional>

namespace trovex {

// The file to be replaced, as a look at it found it.
struct ReplacedFile {
  uint32_t mode = 0;  // the permission bits, set-group-ID and sticky bits included
  std::optional<uint32_t> group = std::nullopt;  // where the system has groups
};

// What the decision needs to know.
struct ReplacementMaking {
  std::optional<ReplacedFile> old = std::nullopt;  // none when no file is there yet
  uint32_t umask = 022;  // the bits a made file loses of the mode its make asks
  // The group the system gives the file as it is made: the maker's own, or that of a folder
  // with the set-group-ID bit; none where the system has no groups.
  std::optional<uint32_t> made_with_group = std::nullopt;
  // Whether the make asks for a mode (an exclusive create of a fixed name does); a make of a
  // name of its own (mkostemp) makes the file private whatever is asked.
  bool make_takes_mode = true;
  // Whether the maker may give the new file the old one's group: it is in that group, or it
  // is the superuser. True where this is not asked beforehand (the real replacement): the
  // change of group itself is then refused.
  bool may_give_group = true;
};

struct ReplacementRights {
  // The old file's group cannot be given to the new file, so no new file takes its place.
  bool refused = false;
  uint32_t mode = 0;                             // the bits the new file ends with
  std::optional<uint32_t> group = std::nullopt;  // the group it ends with, where there are groups
  uint32_t make_mode = 0600;                     // the mode its make asks for
  bool change_group = false;                     // a change to group follows the make
  bool change_mode = false;                      // then a change to mode
};

// The new file's mode and group, and the calls that give them. It is made with its mode at
// once where nothing is in the way: no group to give it first, no bit beyond the permissions,
// none that the umask would take. Else it is made private and given its group, then its mode
// (a change of group may clear the set-group-ID bit that the mode sets).
ReplacementRights DecideReplacementRights(const ReplacementMaking& making);

}  // namespace trovex

#endif  // TROVEX_PLATFORM_REPLACEMENT_RIGHTS_H_

/*
 * Works out a new file's rights purely from the facts passed in, group first, since both refusal
 * and the mode to make with depend on it.
 */
#include "platform/replacement_rights.h"

namespace trovex {

ReplacementRights DecideReplacementRights(const ReplacementMaking& making) {
  ReplacementRights rights;
  const std::optional<ReplacedFile>& old = making.old;
  rights.mode = old ? old->mode : 0666 & ~making.umask;
  rights.change_group = old && old->group && old->group != making.made_with_group;
  rights.group = rights.change_group ? old->group : making.made_with_group;
  rights.refused = rights.change_group && !making.may_give_group;
  // With no group change, 0644 under umask 022 is made at once; 0664 would lose 020, so it starts
  // as 0600 and is changed after.
  const bool at_once = making.make_takes_mode && !rights.change_group &&
                       (rights.mode & ~0777u) == 0 && (rights.mode & making.umask) == 0;
  rights.make_mode = at_once ? rights.mode : 0600;
  rights.change_mode = !at_once;
  return rights;
}

}  // namespace trovex

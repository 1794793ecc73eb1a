#include <optional>
#include <string>

#include "platform/mount.h"

namespace trovex {

// Windows keeps no mount table of this kind: a share's options are the server's and the
// redirector's, not the client's mount's.
std::optional<Mount> MountOf(const std::string&, const std::string&) { return std::nullopt; }

}  // namespace trovex

#include <string_view>

#include "platform/system_log.h"

namespace trovex {

// Windows keeps the failures in the failure log alone. The Application event log shows a
// message only from a source registered in the registry by an administrator's installer
// (without one every entry reads "The description for Event ID 0 cannot be found"), and this
// program is unpacked from a zip and started by the host with no installer; the failure log
// lies in the work directory that every node of the board shares, where the sysop sees all
// nodes' failures in one place, while an event log is one machine's.
bool SendToSystemLog(LogPriority, std::string_view) { return false; }

}  // namespace trovex

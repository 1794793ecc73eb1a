// The system's log, for the runs that did not do all their work: the host shows the node's
// screen only for a moment, and the sysop looks at the log afterwards.
#ifndef TROVEX_PLATFORM_SYSTEM_LOG_H_
#define TROVEX_PLATFORM_SYSTEM_LOG_H_

#include <string_view>

namespace trovex {

// kError: a call that was not recorded; kWarning: a call recorded without its bulletin.
enum class LogPriority { kError, kWarning };

// Sends one message under the name "trovex", without waiting for the log's reader: a log that
// cannot take it now loses it. False where it was not sent, or the system keeps no such log.
bool SendToSystemLog(LogPriority priority, std::string_view message);

}  // namespace trovex

#endif  // TROVEX_PLATFORM_SYSTEM_LOG_H_

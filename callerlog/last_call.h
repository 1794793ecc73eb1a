// Finding where the last call of the caller log begins.
#ifndef TROVEX_CALLERLOG_LAST_CALL_H_
#define TROVEX_CALLERLOG_LAST_CALL_H_

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace trovex {

// The highest line k, 2 <= k <= N - 1, that is a separator line while line k - 1 is not:
// the first line of the last run of separators. 0 when there is none, or when the log cannot
// be opened or read. Line N is never a start (the call after it has not been written), and neither
// is line 1 (it has no line before it).
//
// The search walks backwards from the end, a block of lines per read, and stops at the first
// start it meets: its cost follows the length of the last call, never the size of the log.
int32_t FindLastCallStart(FileSystem& files, const std::string& caller_log_path);

}  // namespace trovex

#endif  // TROVEX_CALLERLOG_LAST_CALL_H_

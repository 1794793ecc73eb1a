// Finding where the last call of the caller log begins.
#ifndef TROVEX_CALLERLOG_LAST_CALL_H_
#define TROVEX_CALLERLOG_LAST_CALL_H_

#include <cstdint>
#include <string>

#include "callerlog/log_reader.h"
#include "platform/file.h"

namespace trovex {

struct LastCallStart {
  int32_t record = 0;  // 0: no start (no log, or no separator that opens a call)
  LogOutcome outcome;  // failed: the log could not be opened, measured or read; record is 0
};

// The highest line k, 1 <= k <= N - 1, that is a separator line while line k - 1 is not (or
// is none): the first line of the last run of separators. Line N is never a start (the call
// after it has not been written). Line 1 is one: a log the host starts afresh, or one that
// logrotate has just emptied, begins with the first call's separator.
//
// The search walks backwards from the end, a block of lines per read, and stops at the first
// start it meets: its cost follows the length of the last call, never the size of the log.
LastCallStart FindLastCallStart(FileSystem& files, const std::string& caller_log_path);
// The same through a caller log the step already holds open.
LastCallStart FindLastCallStart(File* log);
// The same through a reader of it, which measures the log and then holds the block the search
// read last, for the parse to read on from.
LastCallStart FindLastCallStart(LogReader& log);

}  // namespace trovex

#endif  // TROVEX_CALLERLOG_LAST_CALL_H_

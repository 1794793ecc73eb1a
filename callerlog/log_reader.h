// Lines of the caller log, read a block of many lines at a time, so that a search over a long
// log costs about one read of the bytes it looks at, not one read per line.
#ifndef TROVEX_CALLERLOG_LOG_READER_H_
#define TROVEX_CALLERLOG_LOG_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "textio/read_block.h"

namespace trovex {

// How a reading of the caller log went. A log that is a file but could not be opened,
// measured or read whole is a failure, never a log without a call: the call would be lost
// without a word. reason holds the system's own words for it, where it gave them.
struct LogOutcome {
  bool failed = false;
  std::string reason;
};

// The caller log opened for reading, shared. No log (nothing of that name, or a folder or
// another file that is no regular file in its place) is a board without a call yet: no file,
// and no failure. A log that is there but cannot be opened, or whose kind cannot be told, is a
// failure.
struct OpenedLog {
  std::unique_ptr<File> file;
  LogOutcome outcome;
};
OpenedLog OpenCallerLog(FileSystem& files, const std::string& path);

class LogReader {
 public:
  enum class Direction { kForwards, kBackwards };

  // direction says which lines a block holds around the one asked for: the lines after it
  // (a parse reading on), or the lines before it (the search from the end).
  LogReader(File* log, Direction direction) : log_(log), direction_(direction) {}

  // The 64 bytes of line n (from 1). Empty when the line does not lie wholly inside the file
  // as it was when its block was read, or when the read failed; failed() tells which.
  std::string_view Line(int64_t n);
  bool failed() const { return failed_; }
  // The system's words for the failed read.
  std::string FailureReason() const { return failed_ ? log_->FailureReason() : ""; }

 private:
  File* log_;
  Direction direction_;
  ReadBlock block_;
  int64_t first_ = 0;  // line number of the block's first line; 0 when nothing is held
  int64_t lines_ = 0;  // whole lines the block holds
  bool failed_ = false;
};

}  // namespace trovex

#endif  // TROVEX_CALLERLOG_LOG_READER_H_

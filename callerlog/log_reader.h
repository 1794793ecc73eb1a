// Lines of the caller log, read a block of many lines at a time, so that a search over a long
// log costs about one read of the bytes it looks at, not one read per line.
#ifndef TROVEX_CALLERLOG_LOG_READER_H_
#define TROVEX_CALLERLOG_LOG_READER_H_

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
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

// One reader serves the search from the end and the parse that reads on from the start it
// finds: the block the search read last holds the call's lines, so a call that lies within
// one block of the end costs one read in all.
class LogReader {
 public:
  explicit LogReader(File* log) : log_(log) {}

  // The whole lines the log holds now (a line cut short at its end is none); nullopt when its
  // length cannot be taken, never a count (failed() then tells). From then on the reader
  // keeps to the log as it was measured: a block near the end reaches to the last of these
  // lines and no further, so that the search and the parse see one log, and no read is made
  // to learn that the file ends where its length said.
  std::optional<int64_t> MeasureLines();

  // The 64 bytes of line n (from 1). Empty when the line does not lie wholly inside the file
  // as it was measured or as its block found it, or when the read failed; failed() tells
  // which.
  std::string_view Line(int64_t n);
  bool failed() const { return failed_; }
  // The system's words for the failed read.
  std::string FailureReason() const { return failed_ ? log_->FailureReason() : ""; }

 private:
  // No end known yet: the file is read until a read comes short.
  static constexpr int64_t kEndUnknown = std::numeric_limits<int64_t>::max();

  File* log_;
  ReadBlock block_;
  int64_t first_ = 0;           // line number of the block's first line; 0 before any read
  int64_t lines_ = 0;           // whole lines the block holds
  int64_t last_ = kEndUnknown;  // the file's last whole line, as measured or as a read found
  bool failed_ = false;
};

}  // namespace trovex

#endif  // TROVEX_CALLERLOG_LOG_READER_H_

// Lines of the caller log, read a block of many lines at a time, so that a search over a long
// log costs about one read of the bytes it looks at, not one read per line.
#ifndef TROVEX_CALLERLOG_LOG_READER_H_
#define TROVEX_CALLERLOG_LOG_READER_H_

#include <cstdint>
#include <string_view>

#include "platform/file.h"
#include "textio/read_block.h"

namespace trovex {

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

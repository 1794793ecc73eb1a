/*
 * Opens the caller log and hands out its 64-byte lines from one held block, reading a new block
 * when the line asked for lies outside it; after a failed read every line comes back empty.
 */
#include "callerlog/log_reader.h"

#include <algorithm>
#include <utility>

#include "callerlog/log_line.h"

namespace trovex {

OpenedLog OpenCallerLog(FileSystem& files, const std::string& path) {
  OpenResult opened = files.Open(path, Access::kRead, Share::kDenyNone);
  if (opened.file != nullptr) return {std::move(opened.file), {}};
  const PathInfo info = files.Inspect(path);
  if (!info.unknown && !info.regular) return {};
  return {nullptr, {true, opened.reason}};
}

std::string_view LogReader::Line(int64_t n) {
  constexpr int64_t kBlockLines = 64 * 1024 / kLogLineSize;
  if (n < 1 || log_ == nullptr || failed_) return {};
  if (n < first_ || n >= first_ + lines_) {
    first_ = direction_ == Direction::kForwards ? n : std::max<int64_t>(1, n - kBlockLines + 1);
    const int64_t wanted = direction_ == Direction::kForwards ? kBlockLines : n - first_ + 1;
    const int64_t got = log_->ReadAt((first_ - 1) * kLogLineSize,
                                     block_.Room(wanted * kLogLineSize), wanted * kLogLineSize);
    if (got < 0) {
      failed_ = true;
      first_ = lines_ = 0;
      return {};
    }
    lines_ = got / kLogLineSize;
    if (n >= first_ + lines_) return {};
  }
  // The view points into block_, so use it before asking for a line that loads another block.
  return std::string_view(block_.data() + (n - first_) * kLogLineSize, kLogLineSize);
}

}  // namespace trovex

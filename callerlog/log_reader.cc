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

std::optional<int64_t> LogReader::MeasureLines() {
  if (log_ == nullptr || failed_) return std::nullopt;
  const std::optional<int64_t> length = log_->Length();
  if (!length) {
    failed_ = true;
    return std::nullopt;
  }
  last_ = *length / kLogLineSize;
  return last_;
}

std::string_view LogReader::Line(int64_t n) {
  constexpr int64_t kBlockLines = 64 * 1024 / kLogLineSize;
  if (n < 1 || n > last_ || log_ == nullptr || failed_) return {};
  if (n < first_ || n >= first_ + lines_) {
    int64_t first, wanted;
    if (first_ > 0 && n < first_) {
      // The search going back: the block ends at the line asked for.
      first = std::max<int64_t>(1, n - kBlockLines + 1);
      wanted = n - first + 1;
    } else {
      // The first read, or the parse reading on: the block holds the lines from n on, and
      // near the end it begins early enough to reach the last line, so that the search's
      // first block holds the whole of a call that lies within it. The first is small: a call
      // is a few lines, and a larger block would be read, and its pages touched, for nothing.
      constexpr int64_t kFirstLines = 4 * 1024 / kLogLineSize;
      const int64_t lines = first_ > 0 ? kBlockLines : kFirstLines;
      first = std::max<int64_t>(1, std::min(n, last_ - lines + 1));
      wanted = std::min(lines, last_ - first + 1);
    }
    const std::optional<int64_t> got = log_->ReadAt(
        (first - 1) * kLogLineSize, block_.Room(wanted * kLogLineSize), wanted * kLogLineSize);
    if (!got) {
      failed_ = true;
      first_ = lines_ = 0;
      return {};
    }
    first_ = first;
    lines_ = *got / kLogLineSize;
    // A read comes short only at the end of the file: the lines after it are not there.
    if (*got < wanted * kLogLineSize) last_ = first_ + lines_ - 1;
    if (n >= first_ + lines_) return {};
  }
  return std::string_view(block_.data() + (n - first_) * kLogLineSize, kLogLineSize);
}

}  // namespace trovex

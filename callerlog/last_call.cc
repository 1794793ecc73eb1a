#include "callerlog/last_call.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "callerlog/log_line.h"
#include "callerlog/log_reader.h"
#include "platform/file.h"

namespace trovex {

int32_t FindLastCallStart(FileSystem& files, const std::string& caller_log_path) {
  OpenResult opened = files.Open(caller_log_path, Access::kRead, Share::kDenyNone);
  if (opened.file == nullptr) return 0;
  int64_t length = opened.file->Length();
  if (length < 0) return 0;
  const auto lines = static_cast<int32_t>(
      std::min<int64_t>(length / kLogLineSize, std::numeric_limits<int32_t>::max()));
  LogReader log(opened.file.get(), LogReader::Direction::kBackwards);
  // A line that cannot be read is never taken for an ordinary one: the walk would go on to
  // an older call, which would be recorded as this one.
  auto separator = [&](int32_t k) {
    std::string_view line = log.Line(k);
    return !log.failed() && IsSeparatorLine(line);
  };
  for (int32_t k = lines - 1; k >= 2; --k) {
    if (!separator(k)) {
      if (log.failed()) return 0;
      continue;
    }
    if (!separator(k - 1)) return log.failed() ? 0 : k;
  }
  return 0;
}

}  // namespace trovex

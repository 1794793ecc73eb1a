#include "callerlog/last_call.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "callerlog/log_line.h"
#include "callerlog/log_reader.h"
#include "platform/file.h"

namespace trovex {

LastCallStart FindLastCallStart(FileSystem& files, const std::string& caller_log_path) {
  OpenedLog opened = OpenCallerLog(files, caller_log_path);
  if (opened.file == nullptr) return {0, opened.outcome};
  return FindLastCallStart(opened.file.get());
}

LastCallStart FindLastCallStart(File* file) {
  LogReader log(file);
  return FindLastCallStart(log);
}

LastCallStart FindLastCallStart(LogReader& log) {
  const std::optional<int64_t> measured = log.MeasureLines();
  if (!measured) return {0, {true, log.FailureReason()}};
  const auto lines =
      static_cast<int32_t>(std::min<int64_t>(*measured, std::numeric_limits<int32_t>::max()));
  // A line that cannot be read is never taken for an ordinary one: the walk would go on to
  // an older call, which would be recorded as this one.
  auto separator = [&](int32_t k) {
    std::string_view line = log.Line(k);
    return !log.failed() && IsSeparatorLine(line);
  };
  for (int32_t k = lines - 1; k >= 1; --k) {
    if (!separator(k)) {
      if (log.failed()) return {0, {true, log.FailureReason()}};
      continue;
    }
    if (k == 1 || !separator(k - 1)) {
      if (log.failed()) return {0, {true, log.FailureReason()}};
      return {k, {}};
    }
  }
  return {};
}

}  // namespace trovex

#include "callerlog/last_call.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "callerlog/log_line.h"
#include "platform/file.h"

namespace trovex {

namespace {

bool LineIsSeparator(File* log, int32_t n) {
  char line[kLogLineSize];
  int64_t offset = static_cast<int64_t>(n - 1) * kLogLineSize;
  return log->ReadAt(offset, line, kLogLineSize) == kLogLineSize &&
         IsSeparatorLine(std::string_view(line, kLogLineSize));
}

}  // namespace

int32_t FindLastCallStart(FileSystem& files, const std::string& caller_log_path) {
  OpenResult opened = files.Open(caller_log_path, Access::kRead, Share::kDenyNone);
  if (opened.file == nullptr) return 0;
  int64_t length = opened.file->Length();
  if (length < 0) return 0;
  const auto lines = static_cast<int32_t>(
      std::min<int64_t>(length / kLogLineSize, std::numeric_limits<int32_t>::max()));
  // Whether line k is a separator, carried down from the look at line k - 1 of the step before.
  bool known_separator = false;
  for (int32_t k = lines - 1; k >= 2; --k) {
    if (!known_separator && !LineIsSeparator(opened.file.get(), k)) continue;
    known_separator = LineIsSeparator(opened.file.get(), k - 1);
    if (!known_separator) return k;
  }
  return 0;
}

}  // namespace trovex

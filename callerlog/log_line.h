// The caller log: a file of 64-byte log lines, numbered from 1, columns counted from 1. No
// byte of a line is a line end; every search runs over all 64 bytes.
#ifndef TROVEX_CALLERLOG_LOG_LINE_H_
#define TROVEX_CALLERLOG_LOG_LINE_H_

#include <cstdint>
#include <string_view>

namespace trovex {

constexpr int kLogLineSize = 64;

// The column (from 1) where keyword first begins at column `from` or later, lying wholly
// within the line; 0 when there is none, or when `from` is outside 1 to 64.
inline int FindFrom(std::string_view line, std::string_view keyword, int from) {
  if (from < 1 || from > static_cast<int>(line.size())) return 0;
  size_t at = line.find(keyword, from - 1);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

inline bool HasFrom(std::string_view line, std::string_view keyword, int from) {
  return FindFrom(line, keyword, from) != 0;
}

// A separator line opens every call: its columns 1 to 10 are all "*".
inline bool IsSeparatorLine(std::string_view line) {
  return line.size() >= 10 && line.substr(0, 10) == "**********";
}

// A call's first line: a date's "-" in column 3, and no "Off" anywhere.
inline bool IsFirstLine(std::string_view line) {
  return line.size() > 2 && line[2] == '-' && !HasFrom(line, "Off", 1);
}

}  // namespace trovex

#endif  // TROVEX_CALLERLOG_LOG_LINE_H_

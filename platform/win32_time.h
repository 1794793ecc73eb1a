// Windows' 64-bit numbers in two 32-bit halves, and its file times (100-nanosecond ticks since
// 1601-01-01 00:00 UTC), as this program counts them: since 1970, in this one place.
#ifndef TROVEX_PLATFORM_WIN32_TIME_H_
#define TROVEX_PLATFORM_WIN32_TIME_H_

#include <windows.h>

#include <cstdint>

namespace trovex {

inline int64_t Joined(DWORD high, DWORD low) { return (int64_t{high} << 32) | low; }

// 1601 lies 11,644,473,600 seconds before 1970.
constexpr int64_t kTicksBefore1970 = 116444736000000000LL;

inline int64_t UnixNanos(const FILETIME& t) {
  return (Joined(t.dwHighDateTime, t.dwLowDateTime) - kTicksBefore1970) * 100;
}

inline int64_t UnixSeconds(const FILETIME& t) {
  return Joined(t.dwHighDateTime, t.dwLowDateTime) / 10000000 - kTicksBefore1970 / 10000000;
}

}  // namespace trovex

#endif  // TROVEX_PLATFORM_WIN32_TIME_H_

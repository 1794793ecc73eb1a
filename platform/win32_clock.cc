#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/clock.h"
#include "platform/win32_time.h"

namespace trovex {
namespace {

class Win32Clock final : public Clock {
 public:
  CalendarDate Today() override { return Local().date; }

  std::optional<LocalTime> Now() override { return Local(); }

  std::optional<int64_t> UnixSeconds() override {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return trovex::UnixSeconds(now);
  }

  bool PauseTicks(int ticks, const std::function<bool()>& ready) override {
    auto now = [] {
      LARGE_INTEGER count, frequency;
      QueryPerformanceCounter(&count);
      QueryPerformanceFrequency(&frequency);
      // Whole seconds and the remainder are scaled apart, so the large count is never multiplied
      // by a million: 25,000,000 at 10,000,000 a second gives 2,000,000 + 500,000.
      return count.QuadPart / frequency.QuadPart * 1000000 +
             count.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
    };
    // Sleep counts whole milliseconds; a shorter wait is one.
    auto sleep = [](int64_t micros) {
      Sleep(static_cast<DWORD>(std::max<int64_t>(1, micros / 1000)));
    };
    return PauseAsking(kNanosPerTick * ticks / 1000, ready, sleep, now);
  }

 private:
  static LocalTime Local() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {{now.wYear, now.wMonth, now.wDay}, now.wHour * 3600 + now.wMinute * 60 + now.wSecond};
  }
};

}  // namespace

Clock& SystemClock() {
  static Win32Clock clock;
  return clock;
}

}  // namespace trovex

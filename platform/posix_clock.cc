/*
 * Reads the wall clock for dates and times, but times pauses in microseconds on the monotonic
 * clock, which setting the system time does not move.
 */
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/clock.h"

namespace trovex {
namespace {

class PosixClock final : public Clock {
 public:
  CalendarDate Today() override { return Local().date; }

  std::optional<LocalTime> Now() override { return Local(); }

  std::optional<int64_t> UnixSeconds() override { return int64_t{time(nullptr)}; }

  bool PauseTicks(int ticks, const std::function<bool()>& ready) override {
    auto now = [] {
      struct timespec t;
      clock_gettime(CLOCK_MONOTONIC, &t);
      return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
    };
    auto sleep = [](int64_t micros) {
      struct timespec t = {static_cast<time_t>(micros / 1000000),
                           static_cast<long>(micros % 1000000 * 1000)};
      // A signal leaves the time still to sleep in t, so the loop sleeps only the rest.
      while (nanosleep(&t, &t) == -1 && errno == EINTR) {
      }
    };
    // Multiplied first, so the fraction of a microsecond is dropped once, not per tick.
    return PauseAsking(kNanosPerTick * ticks / 1000, ready, sleep, now);
  }

 private:
  static LocalTime Local() {
    time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    // Seconds since local midnight: 13:05:09 gives 46800 + 300 + 9 = 47109.
    return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
            local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec};
  }
};

}  // namespace

Clock& SystemClock() {
  static PosixClock clock;
  return clock;
}

}  // namespace trovex

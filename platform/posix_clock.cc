#include <time.h>

#include <cerrno>

#include "platform/clock.h"

namespace trovex {
namespace {

class PosixClock final : public Clock {
 public:
  CalendarDate Today() override {
    time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }

  void PauseTicks(int ticks) override {
    // The PC timer runs at 1193182 Hz divided by 65536: a tick is about 54.9254 ms.
    const long long kNanosPerTick = 65536LL * 1000000000LL / 1193182LL;
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    long long nanos = deadline.tv_nsec + kNanosPerTick * ticks;
    deadline.tv_sec += nanos / 1000000000LL;
    deadline.tv_nsec = nanos % 1000000000LL;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
  }
};

}  // namespace

Clock& SystemClock() {
  static PosixClock clock;
  return clock;
}

}  // namespace trovex

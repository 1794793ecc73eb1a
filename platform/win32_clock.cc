#include <windows.h>

#include "platform/clock.h"

namespace trovex {
namespace {

class Win32Clock final : public Clock {
 public:
  CalendarDate Today() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay};
  }

  // The PC timer runs at 1193182 Hz divided by 65536: a tick is about 54.9254 ms.
  void PauseTicks(int ticks) override {
    Sleep(static_cast<DWORD>(65536LL * 1000 * ticks / 1193182));
  }
};

}  // namespace

Clock& SystemClock() {
  static Win32Clock clock;
  return clock;
}

}  // namespace trovex

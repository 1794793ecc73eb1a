// The system date and the PC timer tick.
#ifndef TROVEX_PLATFORM_CLOCK_H_
#define TROVEX_PLATFORM_CLOCK_H_

#include <cstdint>
#include <functional>
#include <optional>

namespace trovex {

struct CalendarDate {
  int year;   // four digits
  int month;  // 1 to 12
  int day;    // 1 to 31
};

struct LocalTime {
  CalendarDate date;
  int32_t seconds;  // since local midnight
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Today in local time.
  virtual CalendarDate Today() = 0;
  // Today and the seconds since local midnight, read at one moment so that the two never fall
  // on either side of midnight, for the failure log's lines; nullopt where the clock keeps
  // only the date.
  virtual std::optional<LocalTime> Now() { return std::nullopt; }
  // The moment now, in seconds since 1970-01-01 00:00 UTC, to tell whether a file changed
  // lately; nullopt where the clock does not tell it.
  virtual std::optional<int64_t> UnixSeconds() { return std::nullopt; }
  // Pauses for the given number of PC timer ticks (about 18.2 a second), asking ready() along
  // the way: after short waits that grow from about 1 ms to 25 ms, each drawn anew within
  // half to one and a half times its length, and once more at the end. So a file another
  // node holds for a moment is had within milliseconds, and nodes that met at one moment fall
  // out of step instead of meeting again. True as soon as ready() gives true; false when it
  // never did, after the whole pause.
  virtual bool PauseTicks(int ticks, const std::function<bool()>& ready) = 0;
};

// The system's clock.
Clock& SystemClock();

// The pause of the system clocks, on the system's own sleep and monotonic time, both in
// microseconds.
bool PauseAsking(int64_t micros, const std::function<bool()>& ready,
                 const std::function<void(int64_t)>& sleep, const std::function<int64_t()>& now);

// A PC timer tick in nanoseconds: the timer runs at 1193182 Hz divided by 65536, about
// 54.9254 ms.
constexpr int64_t kNanosPerTick = 65536LL * 1000000000LL / 1193182LL;

}  // namespace trovex

#endif  // TROVEX_PLATFORM_CLOCK_H_

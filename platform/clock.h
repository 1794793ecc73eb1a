// The system date and the PC timer tick.
#ifndef TROVEX_PLATFORM_CLOCK_H_
#define TROVEX_PLATFORM_CLOCK_H_

namespace trovex {

struct CalendarDate {
  int year;   // four digits
  int month;  // 1 to 12
  int day;    // 1 to 31
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Today in local time.
  virtual CalendarDate Today() = 0;
  // Returns after the given number of PC timer ticks (about 18.2 a second).
  virtual void PauseTicks(int ticks) = 0;
};

// The system's clock.
Clock& SystemClock();

}  // namespace trovex

#endif  // TROVEX_PLATFORM_CLOCK_H_

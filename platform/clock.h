// The system date and the PC timer tick.
#ifndef TROVEX_PLATFORM_CLOCK_H_
#define TROVEX_PLATFORM_CLOCK_H_

namespace trovex {

struct CalendarDate {
  int year;   // four digits
  int month;  // 1 to 12
  int day;    // 1 to 31
};

// Today in local time.
CalendarDate Today();

// Returns after the given number of PC timer ticks (about 18.2 a second).
void PauseTicks(int ticks);

}  // namespace trovex

#endif  // TROVEX_PLATFORM_CLOCK_H_

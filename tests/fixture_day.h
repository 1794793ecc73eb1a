// The one day the tests' board lives on. Every date a fixture writes (the caller log's first
// lines, the stored records' day numbers, the clocks of in-process runs and of the real
// binary) comes from here, so a test never depends on the machine's date.
#ifndef TROVEX_TESTS_FIXTURE_DAY_H_
#define TROVEX_TESTS_FIXTURE_DAY_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace trovex::testing {

struct FixtureDay {
  CalendarDate date;
  const char* short_date;  // mm-dd-yy, as the caller log and the export's name write it
  int16_t number;          // as the call database stores it

  // The moment hh:mm (or hh:mm:ss) of this day, as libfaketime takes it.
  std::string At(std::string_view time) const {
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d ", date.year, date.month, date.day);
    return day + std::string(time) + (time.size() == 5 ? ":00" : "");
  }
};

inline constexpr FixtureDay kFixtureDay{{2026, 12, 22}, "12-22-26", -19367};
inline constexpr FixtureDay kDayBefore{{2026, 12, 21}, "12-21-26", -19368};
inline constexpr FixtureDay kDayAfter{{2026, 12, 23}, "12-23-26", -19366};

}  // namespace trovex::testing

#endif  // TROVEX_TESTS_FIXTURE_DAY_H_

// The fixture day is written out in three forms; they must name the same day, as the day
// numbers and dates of the system count it, or every test built on it tests another day.
#include "tests/fixture_day.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "calldb/day_number.h"

namespace trovex::testing {
namespace {

TEST(FixtureDayTest, ItsDateItsTextAndItsDayNumberAreOneDay) {
  for (const FixtureDay& day : {kFixtureDay, kDayBefore}) {
    SCOPED_TRACE(day.short_date);
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d", day.date.month, day.date.day,
                  day.date.year % 100);
    EXPECT_EQ(text, std::string(day.short_date));
    EXPECT_EQ(DateToDayNumber(day.short_date), day.number);
  }
  EXPECT_EQ(kDayBefore.number, kFixtureDay.number - 1);
  EXPECT_EQ(kFixtureDay.At("14:30"), "2026-12-22 14:30:00");
  EXPECT_EQ(kFixtureDay.At("23:59:30"), "2026-12-22 23:59:30");
}

}  // namespace
}  // namespace trovex::testing

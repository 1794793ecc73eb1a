/*
 * Checks that the previous day's export name comes out the same from today's short date as from
 * the day number, and that names are recognised by exact form.
 */
#include "calldb/export_file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixture_day.h"

namespace trovex {
namespace {

using testing::kDayBefore;
using testing::kFixtureDay;

TEST(ExportFileNameTest, TheDayBeforeTodayNamesTheExportAndEveryNameOfThatFormIsOne) {
  EXPECT_EQ(ExportFileName(kFixtureDay.short_date), std::string(kDayBefore.short_date) + ".CDF");
  EXPECT_EQ(ExportFileNameOf(kDayBefore.number), ExportFileName(kFixtureDay.short_date));
  EXPECT_EQ(ExportFileName("01-01-27"), "12-31-26.CDF");  // a year back, in its two digits
  // 00-00-00.CDF passes because only digits and their places count, not the calendar.
  const struct Case {
    const char* name;
    bool is_one;
  } kCases[] = {
      {"12-21-26.CDF", true},  {"00-00-00.CDF", true},   {"12-21-26.cdf", false},
      {"12-21-2026.CDF", false}, {"12/21/26.CDF", false}, {"1a-21-26.CDF", false},
      {"QUILMA.JNL", false},   {"12-21-26.CDF ", false}, {"", false},
  };
  // EXPECT_EQ lets the loop go on after a failure, so the streamed name tells which case failed.
  for (const Case& c : kCases) EXPECT_EQ(IsExportFileName(c.name), c.is_one) << c.name;
}

}  // namespace
}  // namespace trovex

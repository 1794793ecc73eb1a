/*
 * Checks the conversions between dates, times and their stored numbers against worked values, then
 * runs every writable day through both directions. The two directions do not cover the same range:
 * DateToDayNumber accepts dates up to the end of 2065, while DayNumberToDate stops at
 * kLastWritableDay. The expected values fix the 16-bit encoding, so a changed number here means
 * that stored records would be read differently.
 */
#include "calldb/day_number.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures.h"

namespace trovex {
namespace {

// For 01-01-94 the sum is 14 * 365 = 5110, plus 4 leap days before 1994, plus day 1, which gives
// 5115.
TEST(DateToDayNumberTest, WorkedValuesAndBackToText) {
  struct Case {
    std::string text;
    int16_t day;
    std::string back;
  } cases[] = {
      {"12-31-79", 0, "12-31-1979"},      {"01-01-80", 1, "01-01-1980"},
      {"02-29-80", 60, "02-29-1980"},     {"01-01-94", 5115, "01-01-1994"},
      {"12-31-99", 7305, "12-31-1999"},   {"01-01-00", -29219, "01-01-1900"},
      {"02-29-00", -29160, "02-29-1900"}, {"01-01-1994", 5115, "01-01-1994"},
      {"12-22-26", -19367, "12-22-1926"},  // today's short date reads as 1926
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateToDayNumber(c.text), c.day);
    EXPECT_EQ(DayNumberToDate(c.day), c.back);
  }
}

TEST(DateToDayNumberTest, SeparatorsAreOptionalAndInterchangeable) {
  // Before each digit the reader steps over at most one slash or hyphen and then one period, which
  // is why the last text passes.
  for (const char* text : {"01-01-94", "01/01/94", "01.01.94", "010194", "01-.01/.94"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DateToDayNumber(text), 5115);
  }
  EXPECT_EQ(DateToDayNumber("01/01/1994"), 5115);
}

// 02-31-94 passes because the day is checked against 31 and not against the month: 1 February is
// 5146, so the 31st is 5176, the number of 3 March. The trailing blank fails because the text is
// not at its end after the year, so two more digits are read and only one character is there.
TEST(DateToDayNumberTest, InvalidTextsAndRangeEdges) {
  struct Case {
    std::string text;
    int16_t day;
  } cases[] = {
      {"", kInvalidDayNumber},
      {"00-10-94", kInvalidDayNumber},
      {"13-01-94", kInvalidDayNumber},
      {"01-00-94", kInvalidDayNumber},
      {"01-32-94", kInvalidDayNumber},
      {"02-31-94", 5176},  // counts on into March
      {"01-01-1899", kInvalidDayNumber},
      {"01-01-2066", kInvalidDayNumber},
      {"12-31-2065", 31412},
      {"01-01-1900", -29219},
      {"01-01-94 ", kInvalidDayNumber},  // a trailing blank asks for a four-digit year
      {"01-01-1994 and more", 5115},     // anything after the fourth year digit is ignored
      {"0", kInvalidDayNumber},
      {"01", kInvalidDayNumber},
      {"01-0", kInvalidDayNumber},
      {"01-01", kInvalidDayNumber},
      {"01-01-9", kInvalidDayNumber},
      {"01-01-199", kInvalidDayNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(DateToDayNumber(c.text), c.day);
  }
}

// One day after 7305 the short date drops to -29219, so day numbers taken from short dates do not
// keep their order across the century.
TEST(DateToDayNumberTest, TwoDigitYearsFallBackAHundredYearsAtTheCentury) {
  EXPECT_EQ(DateToDayNumber("12-31-99"), 7305);
  EXPECT_EQ(DateToDayNumber("01-01-00"), -29219);
  EXPECT_EQ(DateToDayNumber("01-02-00"), -29218);
  EXPECT_EQ(DateToDayNumber("12-31-2000") - DateToDayNumber("01-01-2000"), 365);  // leap year
  EXPECT_EQ(DateToDayNumber("03-01-1900") - DateToDayNumber("02-28-1900"), 2);    // 02-29 exists
}

// 31412 is what DateToDayNumber returns for 12-31-2065, yet it lies 44 days past the last writable
// day and has no text.
TEST(DayNumberToDateTest, OutsideTheRangeGivesTenPercentSigns) {
  for (int16_t day :
       {int16_t{-29220}, int16_t{31369}, int16_t{31412}, kInvalidDayNumber, int16_t{32767}}) {
    SCOPED_TRACE(day);
    EXPECT_EQ(DayNumberToDate(day), "%%%%%%%%%%");
  }
  EXPECT_EQ(DayNumberToDate(31368), "11-17-2065");
  EXPECT_EQ(DayNumberToDate(-29219), "01-01-1900");
}

TEST(DayNumberToDateTest, EveryWritableDayConvertsBackToItself) {
  int16_t previous_day = 0;
  std::string previous_text;
  for (int day = kFirstWritableDay; day <= kLastWritableDay; ++day) {
    std::string text = DayNumberToDate(static_cast<int16_t>(day));
    // ASSERT ends the test at the first bad day; EXPECT could report up to 60588 of them.
    ASSERT_EQ(DateToDayNumber(text), day) << text;
    ASSERT_NE(text, previous_text);
    previous_text = text;
    previous_day = static_cast<int16_t>(day);
  }
  EXPECT_EQ(previous_day, kLastWritableDay);
}

TEST(ShortDateTest, KeepsMonthDayAndTheLastTwoYearDigits) {
  EXPECT_EQ(ToShortDate("01-01-1994"), "01-01-94");
  // The cut goes by position, dropping the seventh and eighth characters, so ten percent signs
  // become eight.
  EXPECT_EQ(ToShortDate("%%%%%%%%%%"), "%%%%%%%%");
  testing::FakeClock clock;
  clock.today = {2027, 1, 5};
  EXPECT_EQ(TodayShortDate(clock), "01-05-27");
  clock.today = {1999, 12, 31};
  EXPECT_EQ(TodayShortDate(clock), "12-31-99");
}

TEST(TimeTest, SecondsAndTexts) {
  struct Case {
    int32_t seconds;
    std::string text;
  } cases[] = {{0, "00:00:00"},
               {37800, "10:30:00"},
               {86340, "23:59:00"},
               {50700, "14:05:00"},
               {3661, "01:01:01"}};
  for (const Case& c : cases) {
    EXPECT_EQ(SecondsToTime(c.seconds), c.text);
    EXPECT_EQ(TimeToSeconds(c.text), c.seconds);
  }
  // The sign is lost, so a negative time does not convert back to itself.
  EXPECT_EQ(SecondsToTime(-60), "00:01:00");
  EXPECT_EQ(TimeToSeconds("25:00:00"), 90000);  // no field is range-checked
  EXPECT_EQ(TimeToSeconds("143000"), 52200);    // colons are optional
}

}  // namespace
}  // namespace trovex

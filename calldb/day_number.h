// Day numbers and times of day, the encodings the call database stores.
//
// A day number counts days from 31 December 1979 (day 0) in 16 bits, on a calendar with a leap
// year every fourth year without exception (1900 and 2000 are both leap years). A two-digit
// year always means 19yy, so from 2000 on today's short date has the day number of the same
// date a hundred years earlier, a negative one.
#ifndef TROVEX_CALLDB_DAY_NUMBER_H_
#define TROVEX_CALLDB_DAY_NUMBER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace trovex {

constexpr int16_t kInvalidDayNumber = -32768;
constexpr int16_t kFirstWritableDay = -29219;  // 01-01-1900
constexpr int16_t kLastWritableDay = 31368;    // 11-17-2065

// mm-dd-yy or mm-dd-yyyy; a slash or hyphen, then a period, may stand before any digit.
// kInvalidDayNumber for a text that fails a check.
int16_t DateToDayNumber(std::string_view text);
// mm-dd-yyyy, or ten percent signs outside kFirstWritableDay to kLastWritableDay.
std::string DayNumberToDate(int16_t day);
// mm-dd-yy of a mm-dd-yyyy text.
std::string ToShortDate(std::string_view long_date);
// Today's date from the clock as mm-dd-yy.
std::string TodayShortDate(Clock& clock);
// The date as mm-dd-yy.
std::string ShortDateOf(const CalendarDate& date);

// hh:mm:ss, a colon allowed before any digit; no field is range-checked.
int32_t TimeToSeconds(std::string_view text);
// hh:mm:ss of the absolute value.
std::string SecondsToTime(int32_t seconds);

}  // namespace trovex

#endif  // TROVEX_CALLDB_DAY_NUMBER_H_

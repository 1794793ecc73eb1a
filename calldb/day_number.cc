#include "calldb/day_number.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace trovex {

namespace {

// Days before month m (index m - 1) in a non-leap year; the 13th entry is the year's length.
constexpr int kDaysBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

// Reads the text one digit at a time, skipping the separators allowed before each digit.
// Nothing checks that a digit is one: its value is its code minus '0', modulo 256.
class DigitReader {
 public:
  DigitReader(std::string_view text, bool time) : text_(text), time_(time) {}

  std::optional<int> Digit() {
    if (time_) {
      Skip(':');
    } else if (!Skip('/')) {
      Skip('-');
    }
    if (!time_) Skip('.');
    if (pos_ >= text_.size()) return std::nullopt;
    return static_cast<uint8_t>(text_[pos_++] - '0');
  }

  // Two digits as one field, modulo 256.
  std::optional<int> Field() {
    std::optional<int> tens = Digit();
    if (!tens) return std::nullopt;
    std::optional<int> ones = Digit();
    if (!ones) return std::nullopt;
    return (10 * *tens + *ones) % 256;
  }

  bool AtEnd() const { return pos_ >= text_.size(); }

 private:
  bool Skip(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::string_view text_;
  bool time_;
  size_t pos_ = 0;
};

// The day number of a date, with y = year - 1900, in the stored 16-bit arithmetic.
int16_t DayNumberOf(int y, int m, int d) {
  int leap_days_before = y >= 80 ? (y - 77) / 4 : (y - 80) / 4;
  int extra = (y % 4 == 0 && m > 2) ? 1 : 0;
  return static_cast<int16_t>((y - 80) * 365 + leap_days_before + kDaysBefore[m - 1] + d + extra);
}

}  // namespace

int16_t DateToDayNumber(std::string_view text) {
  DigitReader reader(text, false);
  std::optional<int> month = reader.Field();
  if (!month || reader.AtEnd() || *month < 1 || *month > 12) return kInvalidDayNumber;
  std::optional<int> day = reader.Field();
  if (!day || reader.AtEnd() || *day < 1 || *day > 31) return kInvalidDayNumber;
  std::optional<int> year = reader.Field();
  if (!year) return kInvalidDayNumber;
  int full_year = 1900 + *year;
  if (!reader.AtEnd()) {
    // The two digits just read were the century; two more follow, and anything after them
    // is ignored.
    std::optional<int> rest = reader.Field();
    if (!rest) return kInvalidDayNumber;
    full_year = *year * 100 + *rest;
    if (full_year < 1900 || full_year > 2065) return kInvalidDayNumber;
  }
  return DayNumberOf(full_year - 1900, *month, *day);
}

std::string DayNumberToDate(int16_t day) {
  if (day < kFirstWritableDay || day > kLastWritableDay) return std::string(10, '%');
  // The year: the last one whose 1 January is not after the day.
  int y = (day - kFirstWritableDay) / 366;
  while (DayNumberOf(y + 1, 1, 1) <= day) ++y;
  int day_of_year = day - DayNumberOf(y, 1, 1);  // 0-based
  bool leap = y % 4 == 0;
  int m = 12;
  while (kDaysBefore[m - 1] + (leap && m > 2 ? 1 : 0) > day_of_year) --m;
  int d = day_of_year - kDaysBefore[m - 1] - (leap && m > 2 ? 1 : 0) + 1;
  char text[48];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", m, d, 1900 + y);
  return text;
}

std::string ToShortDate(std::string_view long_date) {
  if (long_date.size() < 10) return std::string(long_date);
  return std::string(long_date.substr(0, 6)) + std::string(long_date.substr(8, 2));
}

std::string ShortDateOf(const CalendarDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
  return ToShortDate(text);
}

std::string TodayShortDate(Clock& clock) { return ShortDateOf(clock.Today()); }

int32_t TimeToSeconds(std::string_view text) {
  // The program always passes eight characters; a shorter text counts its missing fields as 0.
  DigitReader reader(text, true);
  int32_t fields[3] = {0, 0, 0};
  for (int32_t& field : fields) {
    std::optional<int> value = reader.Field();
    if (!value) break;
    field = *value;
  }
  return fields[0] * 3600 + fields[1] * 60 + fields[2];
}

std::string SecondsToTime(int32_t seconds) {
  const long long value = std::llabs(static_cast<long long>(seconds));
  // Every field in two digits at least; the hours of a huge value take more.
  std::string text = std::to_string(value / 3600);
  if (text.size() < 2) text.insert(0, 1, '0');
  for (long long field : {value % 3600 / 60, value % 60}) {
    text += ':';
    text += static_cast<char>('0' + field / 10);
    text += static_cast<char>('0' + field % 10);
  }
  return text;
}

}  // namespace trovex

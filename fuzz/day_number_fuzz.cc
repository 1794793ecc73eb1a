// Any date or time text converts without a crash; every writable day number comes back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calldb/day_number.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int16_t day = trovex::DateToDayNumber(text);
  const std::string back = trovex::DayNumberToDate(day);
  if (back.size() != 10) std::abort();
  if (day >= trovex::kFirstWritableDay && day <= trovex::kLastWritableDay &&
      trovex::DateToDayNumber(back) != day) {
    std::abort();
  }
  if (trovex::SecondsToTime(trovex::TimeToSeconds(text)).size() < 8) std::abort();
  return 0;
}

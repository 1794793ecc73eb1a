/*
 * Builds export names by way of day numbers, so month and year ends need no special case, and
 * recognises such names by form alone.
 */
#include "calldb/export_file_name.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "calldb/day_number.h"
#include "textio/text.h"

namespace trovex {

std::string ExportFileNameOf(int16_t day) { return ToShortDate(DayNumberToDate(day)) + ".CDF"; }

std::string ExportFileName(const std::string& today) {
  return ExportFileNameOf(Wrap16(DateToDayNumber(today) - 1));
}

bool IsExportFileName(std::string_view name) {
  // The length goes first, as substr(8) throws on a name shorter than 8.
  if (name.size() != 12 || name.substr(8) != ".CDF") return false;
  for (size_t i = 0; i < 8; ++i) {
    if ((i == 2 || i == 5) ? name[i] != '-' : (name[i] < '0' || name[i] > '9')) return false;
  }
  return true;
}

}  // namespace trovex

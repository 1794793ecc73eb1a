// The names of the daily export files in the work directory: mm-dd-yy.CDF, the day they hold.
// The export writes them, the late call's check and the history find them by these rules.
#ifndef TROVEX_CALLDB_EXPORT_FILE_NAME_H_
#define TROVEX_CALLDB_EXPORT_FILE_NAME_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace trovex {

// The export file of the day: mm-dd-yy.CDF.
std::string ExportFileNameOf(int16_t day);
// The export file of the day before today (mm-dd-yy): the one a day's first call writes.
std::string ExportFileName(const std::string& today);
// Whether a file's name has the export files' form: two digits, "-", two, "-", two, ".CDF".
bool IsExportFileName(std::string_view name);

}  // namespace trovex

#endif  // TROVEX_CALLDB_EXPORT_FILE_NAME_H_

// The board's history, read back from its daily export files (mm-dd-yy.CDF in the work
// directory): one summary per day of a period and the period's callers with their totals.
// The files are read exactly as the day rollover writes them: quoted fields with doubled
// quotes, 14-field record lines and a 10-field totals line per block, trailing Ctrl-Z bytes,
// two blocks for one day adding up.
#ifndef TROVEX_HISTORY_EXPORT_HISTORY_H_
#define TROVEX_HISTORY_EXPORT_HISTORY_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calldb/failure_log.h"
#include "platform/file.h"

namespace trovex {

// A day of the board's range, 01-01-1980 to 12-31-2079, as days since 01-01-1980; a two-digit
// year counts from 1980 to 2079. Nullopt when the text is no mm-dd-yy date of that range.
std::optional<int32_t> HistoryDay(std::string_view mm_dd_yy);
std::string HistoryDayText(int32_t day);  // mm-dd-yy

struct DaySummary {
  int32_t day = 0;
  bool exported = false;  // false: no export file for the day (a gap, not a day of no calls)
  int64_t calls = 0, callers = 0, minutes = 0, uploads = 0, downloads = 0, messages = 0;
  int64_t new_users = 0, lost_carriers = 0;
  bool wrapped = false;      // a counter was stored negative: it wrapped at 32767
  bool disagrees = false;    // a totals line says other than its block's lines
  bool unread = false;       // the export is there but could not be read whole: no figures
  bool empty = false;        // the export file holds no byte (an export that failed left it)
  int64_t not_recorded = 0;  // the failure log's calls of the day that no run recorded
};

struct CallerTotals {
  std::string name;  // as stored, code page 437
  int64_t calls = 0, minutes = 0, uploads = 0;
};

struct History {
  std::vector<DaySummary> days;  // oldest first, one per day of the period
  std::map<std::string, CallerTotals> callers;
  int64_t skipped_lines = 0;  // lines that did not parse
  // The failure log's entries of the period's days, oldest first (calldb/failure_log.h).
  std::vector<FailureEntry> failures;
  bool failures_unread = false;  // the failure log is there but could not be read
};

// The day a failure log's entry counts for: its call's login day, else the day of its run.
std::optional<int32_t> FailureDay(const FailureEntry& entry);

// Reads the export files of the `days` days ending at the newest one in work_directory, or
// from the first one when that is later, and the failure log's entries of those days; where
// the failure log names a later day than the newest export (a day not yet over), the period
// runs to that day. Files of other names are ignored; a period with no export file has no
// days. nullopt when
// the folder cannot be listed: a history of days not looked for is no history without
// exports.
std::optional<History> ReadHistory(FileSystem& files, const std::string& work_directory, int days);

// One export file's bytes added into a day and its callers, which hold no other day's: what
// ReadHistory does for each file.
void AddExport(std::string_view bytes, DaySummary* day,
               std::map<std::string, CallerTotals>* callers, int64_t* skipped_lines);

// The top k callers by one of their totals, largest first, ties by name; a caller whose
// total is not above 0 is none of them.
std::vector<CallerTotals> TopCallers(const History& history, int64_t CallerTotals::*by, int k);

}  // namespace trovex

#endif  // TROVEX_HISTORY_EXPORT_HISTORY_H_

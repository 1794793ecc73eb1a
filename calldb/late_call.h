// A call dated before today, met after the day check: a call that began before midnight and
// ended after it, a run that read its clock just before midnight and reached the database
// after another node began the new day, or a node's batch file starting trovex again after
// midnight with no new call in the log.
#ifndef TROVEX_CALLDB_LATE_CALL_H_
#define TROVEX_CALLDB_LATE_CALL_H_

#include <cstdint>
#include <optional>
#include <string>

#include "calldb/call_record.h"
#include "platform/file.h"

namespace trovex {

// The day a new record of the call is stored with: its own day, or the database's day (its
// last record's, database_day) when the call's is earlier or no date, so that the database's
// day never goes back and the next call does not export the new day's first calls as the
// finished day's. A database dated past tomorrow (a clock set wrong, or the turn from 12-31-99
// to 01-01-00, where two-digit years fall from day 7305 to -29219) sets no day: the call keeps
// its own, and the day after exports the database as before. today is today's day number.
int16_t NewRecordDay(int16_t call_day, std::optional<int16_t> database_day, int16_t today);

enum class LateCallFate {
  kRecord,    // not dated before today, or not in the finished day's export: record it
  kExported,  // the finished day's export holds it: a duplicate
  kNotRead,   // the export is there but could not be read whole: whether it holds the call
              // cannot be told
};

// Whether a call dated before today went out with the finished day already: the export named
// after the day before today (where the day check sent that day's records) holds a record line
// of the call's caller name and login time. Asked after the day check, with the database held,
// so that no export is being written meanwhile. today is the run's mm-dd-yy.
LateCallFate FateOfLateCall(FileSystem& files, const std::string& work_directory,
                            const std::string& today, const CallRecord& call);

}  // namespace trovex

#endif  // TROVEX_CALLDB_LATE_CALL_H_

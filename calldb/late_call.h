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
  kRecord,    // not dated before the day the database goes on with, or in no export: record it
  kExported,  // an export of its day or of a later one holds it: a duplicate
  kNotRead,   // an export is there but could not be looked at or read whole: whether it holds
              // the call cannot be told
};

// The most days of exports a late call is looked for in: a year of a node's batch file
// starting trovex each morning without a new call.
constexpr int kLateCallDays = 366;

// Whether a call dated before the day the database goes on with (today, or the database's day
// where it is tomorrow: a node whose clock is a day behind the one that began it) went out
// with a finished day already: an export named from the call's own day up to the one before
// that day holds a record line of the call's caller name and login time. A day is exported at
// the first call after it, into the file named after the day before that call, and a day
// whose export was cut short is finished in its own file: so the call's export is one of
// these, whichever came first. Only such calls pay for the looks, one for an export that is
// not there. Asked after the day check, with the database held, so that no export is being
// written meanwhile. today is the run's mm-dd-yy.
LateCallFate FateOfLateCall(FileSystem& files, const std::string& work_directory,
                            const std::string& today, std::optional<int16_t> database_day,
                            const CallRecord& call);

}  // namespace trovex

#endif  // TROVEX_CALLDB_LATE_CALL_H_

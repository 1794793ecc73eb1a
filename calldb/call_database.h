// The call database QUILMA.DB: one CallRecord per caller of the day, in the order of their
// first calls, so that the last record always belongs to the day's most recent new caller.
#ifndef TROVEX_CALLDB_CALL_DATABASE_H_
#define TROVEX_CALLDB_CALL_DATABASE_H_

#include <cstdint>
#include <memory>

#include "calldb/call_record.h"
#include "config/settings.h"
#include "platform/file.h"

namespace trovex {

// Nine 16-bit sums and counts over the call database, each wrapping like the counters.
struct CallTotals {
  int16_t TotalCalls = 0;
  int16_t TotalMinutes = 0;
  int16_t TotalDownloads = 0;
  int16_t TotalUploads = 0;
  int16_t TotalMessages = 0;
  int16_t TotalPages = 0;
  int16_t CarrierLostCount = 0;
  int16_t PasswordFailCount = 0;
  int16_t NewUserCount = 0;

  bool operator==(const CallTotals&) const = default;
};

// Adds one record to the totals.
void AddToTotals(const CallRecord& record, CallTotals* totals);

// One pass over every whole record of the open file.
CallTotals ComputeCallTotals(File* database);

enum class RecordOutcome { kRecorded, kDuplicate, kOpenFailed };

// Opens the call database for update (read and write, compatibility mode, up to three
// attempts about a second apart). Null when it could not be opened.
std::unique_ptr<File> OpenDatabaseForUpdate(const Settings& settings);

// Merges the parsed call into the caller's record, found by trimmed name, or appends a new
// record and commits it to disk at once; then sums the whole file into *totals. held is the
// database already held for update by this run, or null to open it here.
//
// kDuplicate: the stored record has the same 25 name bytes and login time; nothing written.
// kOpenFailed: the database could not be opened, or the record could not be written; the
// file is left as it was. Both show their text on row 8 and end the run without a bulletin.
RecordOutcome RecordCall(const Settings& settings, const CallRecord& parsed, CallTotals* totals,
                         std::unique_ptr<File> held = nullptr);

}  // namespace trovex

#endif  // TROVEX_CALLDB_CALL_DATABASE_H_

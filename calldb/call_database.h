// The call database QUILMA.DB: one CallRecord per caller of the day, in the order of their
// first calls, so that the last record always belongs to the day's most recent new caller.
#ifndef TROVEX_CALLDB_CALL_DATABASE_H_
#define TROVEX_CALLDB_CALL_DATABASE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "calldb/call_record.h"
#include "platform/env.h"
#include "platform/file.h"
#include "textio/record_file.h"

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

// The call database's records: its whole records, less a torn append at its end. A power cut
// can keep an append's new length without its bytes, which leaves a record of zeros there; a
// record whose 25 name bytes are all zero is no call (a name that trims to nothing is never
// recorded), so it is counted as absent and the next append writes over it. nullopt when there
// is no file, or when the length or that last record cannot be read: never a count.
std::optional<int64_t> CallRecordCount(const RecordSource& database);

// Reads every whole record of the open call database in order, a block of many records per
// read: the one pass behind the caller search with its totals, the day check, the export and
// the bulletin's selection.
class CallRecordReader {
 public:
  explicit CallRecordReader(const RecordSource& database)
      : count_(CallRecordCount(database)), scan_(database, kCallRecordSize, count_.value_or(0)) {}
  // The next record's bytes, valid until the next call; null after the last one, or when a
  // read failed.
  const char* Next() { return scan_.Next(); }
  int64_t number() const { return scan_.number(); }
  // The whole records the file held when it was opened; 0 when they could not be counted,
  // which failed() tells.
  int64_t count() const { return count_.value_or(0); }
  // There was no file, or the length or a read failed: what was read is not the whole
  // database.
  bool failed() const { return !count_ || scan_.failed(); }

 private:
  std::optional<int64_t> count_;
  RecordScanner scan_;
};

// The sums over every record, or nullopt when the database could not be read whole.
std::optional<CallTotals> ComputeCallTotals(const RecordSource& database);

// Whether a stored record (its 55 bytes) is the caller's: its 25 name bytes, trimmed, are the
// trimmed name. The first such record is the caller's record.
bool IsCallersRecord(const char* record, std::string_view trimmed_name);

// What recording does with the parsed call: the caller's stored record (found by trimmed
// name; null when there is none) decides. The one decision the run carries out and --check
// tells.
enum class CallerFate {
  kAppend,     // a new record
  kMerge,      // added into the stored record
  kDuplicate,  // the stored record has the same 25 name bytes and login time: this call
};
CallerFate FateOfCall(const CallRecord* stored, const CallRecord& parsed);

enum class RecordOutcome {
  kRecorded,
  kDuplicate,   // the stored record has the same 25 name bytes and login time
  kNotOpened,   // the database could not be held for update
  kNotRead,     // the database could not be read whole; nothing written
  kNotWritten,  // the record could not be written; the file is as it was
};

// What one pass over the database finds for the parsed call: the caller's record, found by
// trimmed name, and the sums over every other record, so that the totals are those of the
// file as recording leaves it once the record as written is added.
struct CallerSearch {
  // Every record was read: a record not read is never taken for one that is not there, or
  // the caller would get a second record, or record 1 would be written over.
  bool read = false;
  CallerFate fate = CallerFate::kAppend;
  int64_t records = 0;   // the whole records the database holds
  int64_t found = 0;     // the caller's record number, where fate is kMerge
  RecordBytes stored{};  // that record as stored, to be put back if its rewrite fails
  CallRecord record;     // and as read
  CallTotals others;     // every record but the caller's
};
// The caller's record alone tells a duplicate, which needs no totals: the rest of the file
// is then not read.
CallerSearch FindCaller(const RecordSource& database, const CallRecord& parsed);

// The record that recording writes: the stored record with the call merged into it, or the
// parsed call as a new record of one call.
CallRecord RecordedCall(const CallerSearch& search, const CallRecord& parsed);

// The largest database that the update reads whole into memory (4,766 callers): the peak
// memory of a run stays a few MB whatever the day's size.
constexpr int64_t kWholeDatabaseBytes = 256 * 1024;

}  // namespace trovex

#endif  // TROVEX_CALLDB_CALL_DATABASE_H_

/*
 * Counts, sums and searches the fixed-size records of the call database, and works out the record
 * to be written without writing it. FindCaller makes one pass that parts the caller's record from
 * the totals of the others, and RecordedCall builds the new record from that result. Passing this
 * record and those totals to AddToTotals then gives the sums for the updated file.
 */
#include "calldb/call_database.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "textio/read_block.h"
#include "textio/record_file.h"
#include "textio/text.h"
#include "textio/text_file.h"

namespace trovex {

namespace {

// The name, CallDay and Flags stay as stored. parsed.Calls is not used, since a merge counts as
// one call. Minutes of 32767 plus 1 become -32768.
void Merge(const CallRecord& parsed, CallRecord* stored) {
  stored->LoginTime = parsed.LoginTime;
  stored->Baud = parsed.Baud;
  stored->Security = parsed.Security;
  stored->Downloads = Wrap16(stored->Downloads + parsed.Downloads);
  stored->Uploads = Wrap16(stored->Uploads + parsed.Uploads);
  stored->Messages = Wrap16(stored->Messages + parsed.Messages);
  stored->Pages = Wrap16(stored->Pages + parsed.Pages);
  stored->Minutes = Wrap16(stored->Minutes + parsed.Minutes);
  stored->Calls = Wrap16(stored->Calls + 1);
}

bool IsZeroName(const char* record) {
  return std::all_of(record, record + 25, [](char c) { return c == '\0'; });
}

}  // namespace

std::optional<int64_t> CallRecordCount(const RecordSource& database) {
  // The last record alone first, the usual case; then, past a torn append, the records before
  // it a block at a time, so that a long tail of zeros costs a few reads, not one per record.
  constexpr int64_t kBlockRecords = 64 * 1024 / kCallRecordSize;
  const std::optional<int64_t> whole = RecordCount(database, kCallRecordSize);
  if (!whole) return std::nullopt;
  int64_t count = *whole;
  ReadBlock block;
  // The first round takes one record, later ones up to 1191 (65536 / 55). With 3 calls before 1192
  // zero records, the reads take 1, 1191 and 3 records.
  for (int64_t n = 1; count > 0; n = kBlockRecords) {
    n = std::min(n, count);
    const int64_t bytes = n * kCallRecordSize;
    const std::optional<int64_t> got =
        database.ReadAt((count - n) * kCallRecordSize, block.Room(bytes), bytes);
    if (!got) return std::nullopt;
    // A short read: the file has ended before the length taken, which the reads of the
    // records find out for themselves.
    if (*got < bytes) break;
    // Walks back from the block's end, lowering count for each zero name, so the count returned
    // includes the last named record and everything before it.
    for (int64_t i = n; i > 0; --i, --count) {
      if (!IsZeroName(block.data() + (i - 1) * kCallRecordSize)) return count;
    }
  }
  return count;
}

void AddToTotals(const CallRecord& r, CallTotals* t) {
  t->TotalCalls = Wrap16(t->TotalCalls + r.Calls);
  t->TotalMinutes = Wrap16(t->TotalMinutes + r.Minutes);
  t->TotalDownloads = Wrap16(t->TotalDownloads + r.Downloads);
  t->TotalUploads = Wrap16(t->TotalUploads + r.Uploads);
  t->TotalPages = Wrap16(t->TotalPages + r.Pages);
  t->TotalMessages = Wrap16(t->TotalMessages + r.Messages);
  // A flag counts once per record, not per call: a record with 3 Calls and an N adds 3 to
  // TotalCalls but 1 to NewUserCount.
  if (r.Flags.Contains('C')) t->CarrierLostCount = Wrap16(t->CarrierLostCount + 1);
  if (r.Flags.Contains('P')) t->PasswordFailCount = Wrap16(t->PasswordFailCount + 1);
  if (r.Flags.Contains('N')) t->NewUserCount = Wrap16(t->NewUserCount + 1);
}

std::optional<CallTotals> ComputeCallTotals(const RecordSource& database) {
  CallTotals totals;
  CallRecordReader reader(database);
  while (const char* bytes = reader.Next()) AddToTotals(DecodeCounters(bytes), &totals);
  if (reader.failed()) return std::nullopt;
  return totals;
}

bool IsCallersRecord(const char* record, std::string_view trimmed_name) {
  return TrimsTo(std::string_view(record, 25), trimmed_name);
}

CallerFate FateOfCall(const CallRecord* stored, const CallRecord& parsed) {
  if (stored == nullptr) return CallerFate::kAppend;
  return stored->LoginTime == parsed.LoginTime && stored->CallerName == parsed.CallerName
             ? CallerFate::kDuplicate
             : CallerFate::kMerge;
}

CallerSearch FindCaller(const RecordSource& database, const CallRecord& parsed) {
  const std::string_view name = TrimBlanks(parsed.CallerName.Text());
  CallerSearch search;
  CallRecordReader scan(database);
  while (const char* bytes = scan.Next()) {
    // Only the first match is taken; a later record with the same trimmed name stays in the file
    // and so is summed into others.
    if (search.found == 0 && IsCallersRecord(bytes, name)) {
      std::copy_n(bytes, kCallRecordSize, search.stored.begin());
      search.found = scan.number();
      search.record = DecodeCallRecord(bytes);
      search.fate = FateOfCall(&search.record, parsed);
      if (search.fate == CallerFate::kDuplicate) {
        // The scan stops early here, so records is still 0 and others is partial: neither may be
        // used for a duplicate.
        search.read = true;
        return search;
      }
    } else {
      AddToTotals(DecodeCounters(bytes), &search.others);
    }
  }
  // After a failed read fate may still be kAppend although the caller is stored, so read has to be
  // checked before fate is acted on.
  search.read = !scan.failed();
  search.records = scan.count();
  return search;
}

CallRecord RecordedCall(const CallerSearch& search, const CallRecord& parsed) {
  if (search.fate == CallerFate::kMerge) {
    CallRecord written = search.record;
    Merge(parsed, &written);
    return written;
  }
  CallRecord written = parsed;
  written.Calls = 1;
  return written;
}

}  // namespace trovex

#include "calldb/call_database.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "textio/file_image.h"
#include "textio/read_block.h"
#include "textio/record_file.h"
#include "textio/text.h"
#include "textio/text_file.h"

namespace trovex {

namespace {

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

// Writes record n, so that a failed or short write never leaves a torn or changed record:
// a rewritten record gets its old bytes back, an appended one is cut off again.
bool WriteRecordSafely(File* db, int64_t n, const RecordBytes& bytes, const RecordBytes* old,
                       int64_t old_length) {
  if (WriteRecord(db, n, kCallRecordSize, bytes.data()) && db->Commit()) return true;
  if (old != nullptr) {
    WriteRecord(db, n, kCallRecordSize, old->data());
  } else {
    db->Truncate(old_length);
  }
  db->Commit();
  return false;
}

bool IsZeroName(const char* record) {
  return std::all_of(record, record + 25, [](char c) { return c == '\0'; });
}

}  // namespace

std::optional<int64_t> CallRecordCount(File* database) {
  // The last record alone first, the usual case; then, past a torn append, the records before
  // it a block at a time, so that a long tail of zeros costs a few reads, not one per record.
  constexpr int64_t kBlockRecords = 64 * 1024 / kCallRecordSize;
  const std::optional<int64_t> whole = RecordCount(database, kCallRecordSize);
  if (!whole) return std::nullopt;
  int64_t count = *whole;
  ReadBlock block;
  for (int64_t n = 1; count > 0; n = kBlockRecords) {
    n = std::min(n, count);
    const int64_t bytes = n * kCallRecordSize;
    const std::optional<int64_t> got =
        database->ReadAt((count - n) * kCallRecordSize, block.Room(bytes), bytes);
    if (!got) return std::nullopt;
    // A short read: the file has ended before the length taken, which the reads of the
    // records find out for themselves.
    if (*got < bytes) break;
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
  if (r.Flags.Contains('C')) t->CarrierLostCount = Wrap16(t->CarrierLostCount + 1);
  if (r.Flags.Contains('P')) t->PasswordFailCount = Wrap16(t->PasswordFailCount + 1);
  if (r.Flags.Contains('N')) t->NewUserCount = Wrap16(t->NewUserCount + 1);
}

std::optional<CallTotals> ComputeCallTotals(File* database) {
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

// Whether a read just past the length the open gives finds a byte. A client of a network
// share may serve a length from before another machine's append; appending there would
// write over that machine's record. A length or a read that fails is the reading steps' to
// find.
bool HoldsBytesPastItsLength(File* database) {
  const std::optional<int64_t> length = database->Length();
  char probe;
  return length && database->ReadAt(*length, &probe, 1).value_or(0) > 0;
}

OpenResult OpenDatabaseForUpdate(const Env& env, const std::string& database_path) {
  OpenResult db = OpenWithRetries(env, database_path, Access::kReadWrite, Share::kCompatibility);
  if (db.file == nullptr) return db;
  // A day's database is read once, whole, under the hold: the steps of the run read it from
  // memory, and its end is where that read ends, whatever length a share serves.
  if (std::unique_ptr<FileImage> image = FileImage::Load(&db.file, kWholeDatabaseBytes)) {
    return {std::move(image)};
  }
  // A larger one is read as it is needed; a stale length gets one more look, and a share that
  // keeps serving it is not written at all.
  if (HoldsBytesPastItsLength(db.file.get()) && HoldsBytesPastItsLength(db.file.get())) {
    return {nullptr, OpenFailure::kSharingViolation, "its length is not its end"};
  }
  return db;
}

RecordOutcome RecordCall(File* db, const CallRecord& parsed, CallTotals* totals) {
  if (db == nullptr) return RecordOutcome::kNotOpened;
  const std::string_view name = TrimBlanks(parsed.CallerName.Text());

  // One pass finds the caller's record and sums every other one; the record as written is
  // added after, so the totals are those of the file as this run leaves it. The pass reads a
  // file kept in memory where it lies: it ends before the file is changed.
  CallTotals others;
  std::optional<RecordBytes> old;
  CallRecord written;
  int64_t found = 0, records = 0;
  {
    CallRecordReader scan(db);
    while (const char* bytes = scan.Next()) {
      if (!old && IsCallersRecord(bytes, name)) {
        old.emplace();
        std::copy_n(bytes, kCallRecordSize, old->begin());
        found = scan.number();
        written = DecodeCallRecord(bytes);
        // The caller's record alone tells a duplicate, which needs no totals: the rest of the
        // file is not read.
        if (FateOfCall(&written, parsed) == CallerFate::kDuplicate) {
          return RecordOutcome::kDuplicate;
        }
      } else {
        AddToTotals(DecodeCounters(bytes), &others);
      }
    }
    // A record not read is never taken for one that is not there: the caller would get a
    // second record, or record 1 would be written over.
    if (scan.failed()) return RecordOutcome::kNotRead;
    records = scan.count();
  }

  bool ok;
  const int64_t old_length = records * kCallRecordSize;
  const CallerFate fate = FateOfCall(old ? &written : nullptr, parsed);
  if (fate == CallerFate::kMerge) {
    Merge(parsed, &written);
    ok = WriteRecordSafely(db, found, EncodeCallRecord(written), &*old, old_length);
  } else {
    written = parsed;
    written.Calls = 1;
    // Record count + 1: a torn tail left by an earlier failure is overwritten.
    ok = WriteRecordSafely(db, records + 1, EncodeCallRecord(written), nullptr, old_length);
  }
  if (!ok) return RecordOutcome::kNotWritten;
  AddToTotals(written, &others);
  *totals = others;
  return RecordOutcome::kRecorded;
}

}  // namespace trovex

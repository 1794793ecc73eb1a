#include "calldb/day_database.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "calldb/day_number.h"
#include "calldb/export_note.h"
#include "calldb/failure_log.h"
#include "calldb/late_call.h"
#include "textio/shared_open.h"

namespace trovex {

namespace {

// Whether a read just past the length the open gives finds a byte. A client of a network
// share may serve a length from before another machine's append; appending there would
// write over that machine's record. A length or a read that fails is the reading steps' to
// find.
bool HoldsBytesPastItsLength(File* database) {
  const std::optional<int64_t> length = database->Length();
  char probe;
  return length && database->ReadAt(*length, &probe, 1).value_or(0) > 0;
}

// The CallDay of the last of the database's records (CallRecordCount), 0 for none; nullopt
// when it cannot be read, which is never taken for an empty database.
std::optional<int16_t> LastDay(const RecordSource& database, int64_t records) {
  if (records <= 0) return 0;
  RecordBytes bytes;
  if (!ReadRecord(database, records, kCallRecordSize, bytes.data())) return std::nullopt;
  return DecodeCallRecord(bytes.data()).CallDay;
}

}  // namespace

DayDatabase::DayDatabase(const Env& env, std::string work_directory, std::string database_path,
                         std::string today, int64_t whole_bytes)
    : env_(env),
      work_directory_(std::move(work_directory)),
      database_path_(std::move(database_path)),
      today_(std::move(today)),
      whole_bytes_(whole_bytes) {}

RecordSource DayDatabase::Records() const {
  if (file_ == nullptr || lost_) return RecordSource(nullptr);
  if (image_) return RecordSource(std::string_view(image_->bytes.get(), image_->size));
  return RecordSource(file_.get());
}

void DayDatabase::Release() {
  image_.reset();
  file_.reset();
}

namespace {

// Reads the file to its end when it holds at most max_bytes; nullopt when it holds more (or
// says it does) or a read failed. The end is where the reads end, the length the system
// gives only a guess at it: a share's client may serve one from before another machine's
// append. First as much as the length says and a byte more: where that read is filled (the
// file is longer than it said, or its length is not known), the rest up to one byte more than
// the most it takes, and a read that fills that finds a larger file. The bytes stay where the
// reads put them, never cleared first.
template <typename Image>
std::optional<Image> ReadWhole(File* file, int64_t max_bytes) {
  const std::optional<int64_t> length = file->Length();
  if (length && *length > max_bytes) return std::nullopt;
  Image image;
  image.room = length ? *length + 1 : max_bytes + 1;
  image.bytes = std::make_unique_for_overwrite<char[]>(image.room);
  for (;;) {
    const std::optional<int64_t> got =
        file->ReadAt(image.size, image.bytes.get() + image.size, image.room - image.size);
    if (!got) return std::nullopt;
    image.size += *got;
    if (image.size < image.room) return image;
    if (image.size > max_bytes) return std::nullopt;
    const int64_t more = max_bytes + 1;
    std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(more);
    std::memcpy(larger.get(), image.bytes.get(), image.size);
    image.bytes = std::move(larger);
    image.room = more;
  }
}

// Makes the image end bytes long at least; what lies past the old end is zeros, as in the
// file, until it is written.
template <typename Image>
void Grow(Image* image, int64_t end) {
  if (end <= image->size) return;
  if (end > image->room) {
    const int64_t room = std::max(end, 2 * image->room);
    std::unique_ptr<char[]> more = std::make_unique_for_overwrite<char[]>(room);
    std::memcpy(more.get(), image->bytes.get(), image->size);
    image->bytes = std::move(more);
    image->room = room;
  }
  std::memset(image->bytes.get() + image->size, 0, end - image->size);
  image->size = end;
}

}  // namespace

// The day's database is read once, whole, under the hold: the run's passes read it from
// memory, and its end is where that read ends, whatever length a share serves. A larger one
// is read as it is needed, its length confirmed first as the file's end: a stale length gets
// one more look.
OpenFailure DayDatabase::Open() {
  OpenResult db = OpenWithRetries(env_, database_path_, Access::kReadWrite, Share::kCompatibility);
  if (db.file == nullptr) {
    failure_.clear();  // a later open may yet succeed, after the database is made
    Failed(database_path_, WhyNotOpened(db));
    return db.failure == OpenFailure::kNone ? OpenFailure::kOther : db.failure;
  }
  image_ = ReadWhole<Image>(db.file.get(), whole_bytes_);
  if (!image_ && HoldsBytesPastItsLength(db.file.get()) && HoldsBytesPastItsLength(db.file.get())) {
    Failed(database_path_, "its length is not its end (a network share serving a stale length)");
    return OpenFailure::kChangedMeanwhile;
  }
  failure_.clear();
  file_ = std::move(db.file);
  return OpenFailure::kNone;
}

bool DayDatabase::ReadAgain() {
  Release();
  lost_ = false;
  OpenResult db = env_.files.Open(database_path_, Access::kRead, Share::kDenyWriteYielding);
  if (db.file == nullptr) return false;
  image_ = ReadWhole<Image>(db.file.get(), whole_bytes_);
  file_ = std::move(db.file);
  return true;
}

// Only an open that failed, and not for another node's hold, asks whether the database is
// there. It is opened once more whatever the answer: another node may have made it since.
std::optional<RolloverOutcome> DayDatabase::Hold() {
  FileSystem& files = env_.files;
  OpenFailure failure = Open();
  if (failure != OpenFailure::kNone && !IsRetryable(failure)) {
    if (!files.FileExists(database_path_)) {
      // The new file's name is synced, or a power cut could take the day's first record.
      if (files.CreateNew(database_path_) != Creation::kFailed &&
          !files.SyncDirectory(work_directory_)) {
        failure_.clear();
        Failed(work_directory_, "the new database's name could not be synced to the disk");
        return RolloverOutcome::kNotOpened;
      }
      // Checked whether or not an export is due: from 2000 on an empty database's last day,
      // 0, is later than today, so a missing one would otherwise pass unreported.
      if (!files.FileExists(database_path_)) {
        failure_ = NotMade(files, database_path_);
        return RolloverOutcome::kDatabaseMissing;
      }
    }
    failure = Open();
  }
  // A database that could not be opened is never taken for an empty one.
  if (failure != OpenFailure::kNone) return RolloverOutcome::kNotOpened;
  return std::nullopt;
}

// An export file that another process holds (a reader of the history) is waited for as the
// database is, but never while the database is held: it is let go, the export waited for, and
// the day decided anew, once, since another node may have exported it meanwhile.
RolloverOutcome DayDatabase::RolloverDay() {
  for (int round = 1;; ++round) {
    if (const std::optional<RolloverOutcome> failed = Hold()) return *failed;
    held_export_.clear();
    const RolloverOutcome outcome = DecideDay();
    if (outcome == RolloverOutcome::kSameDay || outcome == RolloverOutcome::kExported) {
      return outcome;
    }
    if (!held_export_.empty()) {
      failure_.clear();
      Failed(held_export_, kHeldPastRetries);
    }
    Failed(database_path_, "the finished day could not be exported whole");
    Release();
    if (held_export_.empty() || round == 2 || !WaitForExport()) return outcome;
  }
}

// Whether the held export file was let go within the retries.
bool DayDatabase::WaitForExport() {
  const OpenResult opened =
      OpenWithRetries(env_, held_export_, Access::kReadWrite, Share::kCompatibility);
  return opened.file != nullptr || !IsRetryable(opened.failure);
}

// The note is looked for where it decides this call: beside an emptied database (an export
// that ended before its note went) and beside a day that is over (an export cut short).
// Beside the records of a day still going on, a note can only be of an export cut short on a
// machine whose clock was ahead: the call is recorded with the day, and the note followed
// when the day's export is due.
RolloverOutcome DayDatabase::DecideDay() {
  // A database whose length or last record cannot be read is never taken for an empty one.
  const std::optional<int64_t> records = CallRecordCount(Records());
  if (!records) return RolloverOutcome::kNotExported;
  const std::optional<int16_t> last_day = LastDay(Records(), *records);
  if (!last_day) return RolloverOutcome::kNotExported;
  const bool over = DayIsOver(*records, *last_day, today_);
  ExportNote note;
  const NoteState note_state =
      *records == 0 || over ? ReadExportNote(env_.files, work_directory_, &note) : NoteState::kNone;
  const DayPlan plan = PlanDay(note_state, note, *records, *last_day, today_);
  if (plan.note == DayPlan::Note::kNotAsked) {
    return over ? RolloverOutcome::kExportNotCreated : RolloverOutcome::kNotExported;
  }
  switch (SettleExportNote(env_.files, work_directory_, plan, note)) {
    case Settled::kDone:
      break;
    case Settled::kHeld:
      held_export_ = work_directory_ + note.file_name;
      [[fallthrough]];
    case Settled::kFailed:
      return RolloverOutcome::kNotExported;
  }
  if (plan.note == DayPlan::Note::kFinished) return RolloverOutcome::kExported;
  if (!plan.export_day) {
    if (*records > 0) day_ = *last_day;
    return RolloverOutcome::kSameDay;
  }
  return ExportFinishedDay(plan.export_name);
}

// The note goes only once the emptying is on the disk: a note left beside the finished day's
// records would cut the complete export back and redo it, never double it.
RolloverOutcome DayDatabase::ExportFinishedDay(const std::string& name) {
  switch (ExportDay(env_.files, work_directory_, name, Records())) {
    case ExportResult::kExported:
      break;
    case ExportResult::kNotCreated:
      Failed(work_directory_ + name, "the export file could not be created");
      return RolloverOutcome::kExportNotCreated;
    case ExportResult::kHeld:
      held_export_ = work_directory_ + name;
      return RolloverOutcome::kNotExported;
    case ExportResult::kNotWritten:
      Failed(work_directory_ + name, "the day's lines could not be written whole");
      return RolloverOutcome::kNotExported;
  }
  if (!Cut(0) || !Commit() || !RemoveExportNote(env_.files, work_directory_)) {
    return RolloverOutcome::kNotExported;
  }
  return RolloverOutcome::kExported;
}

RecordOutcome DayDatabase::RecordCall(CallRecord call) {
  if (file_ == nullptr) {
    Failed(database_path_, "not held: the day could not be decided");
    return RecordOutcome::kNotOpened;
  }
  switch (FateOfLateCall(env_.files, work_directory_, today_, day_, call)) {
    case LateCallFate::kRecord:
      break;
    case LateCallFate::kExported:
      return RecordOutcome::kDuplicate;
    case LateCallFate::kNotRead:
      Failed(work_directory_, "an export of the call's day could not be read");
      return RecordOutcome::kNotRead;
  }
  // Only an appended record takes it: a merge keeps the stored day.
  call.CallDay = NewRecordDay(call.CallDay, day_, DateToDayNumber(today_));
  // The search reads the records in place, and ends before the file is changed.
  const CallerSearch search = FindCaller(Records(), call);
  if (search.fate == CallerFate::kDuplicate) return RecordOutcome::kDuplicate;
  if (!search.read) {
    Failed(database_path_, "could not be read whole");
    return RecordOutcome::kNotRead;
  }
  const CallRecord written = RecordedCall(search, call);
  const bool merge = search.fate == CallerFate::kMerge;
  // A new record goes at record count + 1: a torn tail left by an earlier failure is
  // overwritten.
  if (!WriteRecordSafely(merge ? search.found : search.records + 1, EncodeCallRecord(written),
                         merge ? &search.stored : nullptr, search.records * kCallRecordSize)) {
    return RecordOutcome::kNotWritten;
  }
  totals_ = search.others;
  AddToTotals(written, &totals_);
  return RecordOutcome::kRecorded;
}

// Writes record n, so that a failed or short write never leaves a torn or changed record: a
// rewritten record gets its old bytes back, an appended one is cut off again.
bool DayDatabase::WriteRecordSafely(int64_t n, const RecordBytes& bytes, const RecordBytes* old,
                                    int64_t old_length) {
  const int64_t offset = (n - 1) * kCallRecordSize;
  if (Write(offset, bytes.data(), kCallRecordSize) && Commit()) return true;
  if (old != nullptr) {
    Write(offset, old->data(), kCallRecordSize);
  } else {
    Cut(old_length);
  }
  Commit();
  return false;
}

// A change reaches the image once the file has taken it. After one that failed, what the file
// holds is not known, and the image is no longer read.
bool DayDatabase::Write(int64_t offset, const char* bytes, int64_t n) {
  if (!file_->WriteAt(offset, bytes, n)) {
    Failed(database_path_, file_->FailureReason());
    lost_ = true;
    image_.reset();
    return false;
  }
  if (image_) {
    Grow(&*image_, offset + n);
    std::memcpy(image_->bytes.get() + offset, bytes, n);
  }
  return true;
}

bool DayDatabase::Cut(int64_t length) {
  if (!file_->Truncate(length)) {
    Failed(database_path_, file_->FailureReason());
    lost_ = true;
    image_.reset();
    return false;
  }
  if (image_) {
    Grow(&*image_, length);
    image_->size = length;
  }
  return true;
}

bool DayDatabase::Commit() {
  if (file_->Commit()) return true;
  Failed(database_path_, file_->FailureReason());
  return false;
}

void DayDatabase::Failed(const std::string& path, const std::string& what) {
  if (failure_.empty()) failure_ = FileFailure(path, what);
}

}  // namespace trovex

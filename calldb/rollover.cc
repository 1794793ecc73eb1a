#include "calldb/rollover.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "calldb/day_number.h"
#include "calldb/export_file_name.h"
#include "calldb/export_line.h"
#include "calldb/export_note.h"
#include "textio/record_file.h"
#include "textio/text.h"
#include "textio/text_file.h"

namespace trovex {

namespace {

// Cuts the export file back to where the interrupted export's lines began.
Settled CutBack(FileSystem& files, const std::string& path, int64_t length) {
  const std::optional<bool> there = AskServerWhetherThere(files, path);
  if (!there) return Settled::kFailed;
  if (!*there) return Settled::kDone;  // the export never got to create it
  OpenResult opened = files.Open(path, Access::kReadWrite, Share::kCompatibility);
  if (opened.file == nullptr) {
    return IsRetryable(opened.failure) ? Settled::kHeld : Settled::kFailed;
  }
  const std::optional<int64_t> now = opened.file->Length();
  if (!now) return Settled::kFailed;
  return *now <= length || (opened.file->Truncate(length) && opened.file->Commit())
             ? Settled::kDone
             : Settled::kFailed;
}

}  // namespace

bool DayIsOver(int64_t records, int16_t last_day, const std::string& today) {
  // An empty database's last day counts as 0, which is later than any day from 2000 on.
  return (records > 0 ? last_day : 0) < DateToDayNumber(today);
}

DayPlan PlanDay(NoteState note_state, const ExportNote& note, int64_t records, int16_t last_day,
                const std::string& today) {
  DayPlan plan;
  switch (note_state) {
    case NoteState::kNone:
      break;
    case NoteState::kUnreadable:
      plan.note = DayPlan::Note::kUnreadable;
      return plan;
    case NoteState::kNotAsked:
      plan.note = DayPlan::Note::kNotAsked;
      return plan;
    case NoteState::kUnfinished:
      plan.note = DayPlan::Note::kUnfinished;
      break;
    case NoteState::kFound:
      // The day was exported and emptied, but the run that did it ended before its call:
      // this run's call is the new day's first.
      plan.note = records == 0 ? DayPlan::Note::kFinished : DayPlan::Note::kCutBack;
      if (records == 0) return plan;
      break;
  }
  plan.export_day = DayIsOver(records, last_day, today);
  plan.export_name = plan.note == DayPlan::Note::kCutBack ? note.file_name : ExportFileName(today);
  return plan;
}

namespace {

// Appends the day's block to the export file after the export's note, a block of lines at a
// time; *begins gets 0 once this export has made the file, and where the block starts once
// the file is open.
ExportResult AppendDay(FileSystem& files, const std::string& work_directory,
                       const std::string& name, const RecordSource& database, int64_t* begins) {
  const std::string day = name.substr(0, 8);
  const std::string path = work_directory + name;
  // Made here, or found there: the server's answer, never a share's client's memory of the
  // name, so that a file another machine has begun is never taken for one this export made.
  switch (files.CreateNew(path)) {
    case Creation::kMade:
      *begins = 0;
      if (!files.SyncDirectory(work_directory)) return ExportResult::kNotWritten;
      break;
    case Creation::kThere:
      break;
    case Creation::kFailed:
      return ExportResult::kNotCreated;
  }
  AppendTarget target = OpenForAppending(files, path);
  if (target.file == nullptr) {
    return IsRetryable(target.failure) ? ExportResult::kHeld : ExportResult::kNotWritten;
  }
  *begins = target.offset;

  // The lines go out a block at a time after the note, so that memory stays a block however
  // many callers the day had; a database that cannot be read whole takes back what was
  // written, and a power cut meanwhile leaves the note, which cuts the file back.
  constexpr size_t kBlockBytes = 64 * 1024;
  if (!WriteExportNote(files, work_directory, {name, target.offset})) {
    return ExportResult::kNotWritten;
  }
  std::string block;
  block.reserve(kBlockBytes + 1024);
  int64_t offset = target.offset;
  auto write_block = [&] {
    const bool ok = target.file->WriteAt(offset, block.data(), static_cast<int64_t>(block.size()));
    offset += static_cast<int64_t>(block.size());
    block.clear();
    return ok;
  };
  CallTotals totals;
  // Counted in 64 bits, so a day of more than 32,767 callers is exported whole.
  CallRecordReader reader(database);
  bool written = true;
  while (const char* bytes = written ? reader.Next() : nullptr) {
    CallRecord record = DecodeCallRecord(bytes);
    AddToTotals(record, &totals);
    AppendExportRecordLine(record, day, &block);
    block += "\r\n";
    if (block.size() >= kBlockBytes) written = write_block();
  }
  if (written && !reader.failed()) {
    block += ExportTotalsLine(totals, day) + "\r\n";
    if (write_block() && target.file->Commit()) return ExportResult::kExported;
  }
  target.file->Truncate(target.offset);
  target.file->Commit();
  return ExportResult::kNotWritten;
}

}  // namespace

ExportResult ExportDay(FileSystem& files, const std::string& work_directory,
                       const std::string& name, const RecordSource& database) {
  const std::string path = work_directory + name;
  int64_t begins = -1;
  const ExportResult result = AppendDay(files, work_directory, name, database, &begins);
  if (result == ExportResult::kExported) return result;
  // A failed export whose block would have begun the file leaves nothing of any day there, at
  // most a part of its own block: the file goes, or the history would show the day as one
  // exported without calls. The note, if it was written, says the block began at 0, and a
  // missing file needs no cutting back.
  if (begins == 0 && files.FileExists(path) && files.Remove(path)) {
    files.SyncDirectory(work_directory);
  }
  return result;
}

Settled SettleExportNote(FileSystem& files, const std::string& work_directory, const DayPlan& plan,
                         const ExportNote& note) {
  switch (plan.note) {
    case DayPlan::Note::kNone:
      return Settled::kDone;
    case DayPlan::Note::kUnreadable:
    case DayPlan::Note::kNotAsked:
      return Settled::kFailed;
    case DayPlan::Note::kCutBack:
      if (const Settled cut = CutBack(files, work_directory + note.file_name, note.length);
          cut != Settled::kDone) {
        return cut;
      }
      [[fallthrough]];
    case DayPlan::Note::kUnfinished:
    case DayPlan::Note::kFinished:
      break;
  }
  return RemoveExportNote(files, work_directory) ? Settled::kDone : Settled::kFailed;
}

}  // namespace trovex

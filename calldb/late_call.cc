#include "calldb/late_call.h"

#include <algorithm>
#include <string>

#include "calldb/day_number.h"
#include "calldb/export_file_name.h"
#include "calldb/export_line.h"
#include "calldb/export_note.h"
#include "textio/text_file.h"

namespace trovex {

int16_t NewRecordDay(int16_t call_day, std::optional<int16_t> database_day, int16_t today) {
  // With today 5115 and a database day of 5115, a call of 5114 is filed under 5115; a database day
  // of 5117 is too far ahead and the call keeps 5114.
  if (!database_day || call_day >= *database_day || *database_day > today + 1) return call_day;
  return *database_day;
}

namespace {

// Whether the export at path, found there, holds a record line of the call.
LateCallFate FateInExport(FileSystem& files, const std::string& path, const CallRecord& call) {
  OpenResult opened = files.Open(path, Access::kRead, Share::kDenyNone);
  if (opened.file == nullptr) return LateCallFate::kNotRead;
  LineReader lines(opened.file.get());
  while (!lines.DataEnded()) {
    if (IsExportLineOf(lines.ReadTextLine(), call)) return LateCallFate::kExported;
  }
  return lines.failed() ? LateCallFate::kNotRead : LateCallFate::kRecord;
}

}  // namespace

LateCallFate FateOfLateCall(FileSystem& files, const std::string& work_directory,
                            const std::string& today, std::optional<int16_t> database_day,
                            const CallRecord& call) {
  const int16_t today_number = DateToDayNumber(today);
  const int16_t goes_on =
      database_day && *database_day == today_number + 1 ? *database_day : today_number;
  if (call.CallDay >= goes_on) return LateCallFate::kRecord;
  // From the call's own day on: the export that holds a call is most often its day's or the
  // next, so an old call that a node's batch file meets every morning costs one export's
  // read, not a read of every export since.
  const int first = std::max<int>(call.CallDay, goes_on - kLateCallDays);
  for (int day = first; day <= goes_on - 1; ++day) {
    const std::string path = work_directory + ExportFileNameOf(static_cast<int16_t>(day));
    // The newest may have just been made on another machine, whose name this one's client
    // may remember as missing: that one is asked of the server. An older one is looked at.
    std::optional<bool> there;
    if (day == goes_on - 1) {
      there = AskServerWhetherThere(files, path);
    } else if (const FileLook look = files.Look(path); !look.unknown) {
      there = look.exists;
    }
    if (!there) return LateCallFate::kNotRead;
    if (!*there) continue;
    if (const LateCallFate fate = FateInExport(files, path, call); fate != LateCallFate::kRecord) {
      return fate;
    }
  }
  return LateCallFate::kRecord;
}

}  // namespace trovex

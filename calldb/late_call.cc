#include "calldb/late_call.h"

#include <string>

#include "calldb/day_number.h"
#include "calldb/export_line.h"
#include "calldb/export_note.h"
#include "calldb/rollover.h"
#include "textio/text_file.h"

namespace trovex {

int16_t NewRecordDay(int16_t call_day, std::optional<int16_t> database_day, int16_t today) {
  if (!database_day || call_day >= *database_day || *database_day > today + 1) return call_day;
  return *database_day;
}

LateCallFate FateOfLateCall(FileSystem& files, const std::string& work_directory,
                            const std::string& today, const CallRecord& call) {
  if (call.CallDay >= DateToDayNumber(today)) return LateCallFate::kRecord;
  const std::string path = work_directory + ExportFileName(today);
  const std::optional<bool> there = AskServerWhetherThere(files, path);
  if (!there) return LateCallFate::kNotRead;
  if (!*there) return LateCallFate::kRecord;
  OpenResult opened = files.Open(path, Access::kRead, Share::kDenyNone);
  if (opened.file == nullptr) return LateCallFate::kNotRead;
  LineReader lines(opened.file.get());
  while (!lines.DataEnded()) {
    if (IsExportLineOf(lines.ReadTextLine(), call)) return LateCallFate::kExported;
  }
  return lines.failed() ? LateCallFate::kNotRead : LateCallFate::kRecord;
}

}  // namespace trovex

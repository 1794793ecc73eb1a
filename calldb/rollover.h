// The day rollover: at the first call of a new day the finished day goes to its daily export
// file (mm-dd-yy.CDF in the work directory) and the call database is emptied.
#ifndef TROVEX_CALLDB_ROLLOVER_H_
#define TROVEX_CALLDB_ROLLOVER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "calldb/call_database.h"
#include "calldb/export_note.h"
#include "platform/env.h"
#include "platform/file.h"

namespace trovex {

enum class RolloverOutcome {
  kSameDay,          // the database holds today's calls (or none): nothing to export
  kExported,         // the finished day went to its export file and the database was emptied
  kNotOpened,        // the database could not be held for update
  kNotExported,      // the day could not be exported whole and durably, or the database could
                     // not be emptied: it keeps the finished day, and the call must wait
  kExportNotCreated, // the export file could not be created (a work directory this user may
                     // not write): the database keeps the day, and the call must wait
  kDatabaseMissing,  // the database does not exist even after the attempt to create it
};

struct Rollover {
  RolloverOutcome outcome;
  // The call database, still held for update, for RecordCall and the bulletin's rows to go
  // on with; null unless the outcome is kSameDay or kExported.
  std::unique_ptr<File> held_database;
  // The CallDay of the held database's last record, the day it holds; nullopt when it is
  // empty (or not held).
  std::optional<int16_t> database_day = std::nullopt;
};

// What the day check decides, from the export's note and the database's last record: the one
// decision that the run carries out and that --check tells.
struct DayPlan {
  enum class Note {
    kNone,        // no note
    kUnfinished,  // a note cut short while it was written: it goes, nothing was exported
    kFinished,    // a note beside an emptied database: the export was whole; the note goes
    kCutBack,     // a note beside the finished day: the export file is cut back to where the
                  // day's lines began, the note goes, and the day is exported again
    kUnreadable,  // a note that cannot be read: nothing is done, the call waits (ERROR 1)
    kNotAsked,    // whether there is a note cannot be told: nothing is done, the call waits
                  // (ERROR 1, or ERROR 6 where the day is over: its export cannot be made)
  } note = Note::kNone;
  bool export_day = false;  // the finished day goes to export_name and the database is emptied
  std::string export_name;  // mm-dd-yy.CDF of the day before today
};

// records: the database's records (CallRecordCount); last_day: the CallDay of its last one.
// Whether the day the database holds is over today, so that it is due for export.
bool DayIsOver(int64_t records, int16_t last_day, const std::string& today);

DayPlan PlanDay(NoteState note, int64_t records, int16_t last_day, const std::string& today);

// The export file of the day before today: mm-dd-yy.CDF.
std::string ExportFileName(const std::string& today);
// Whether a file's name has the export files' form: two digits, "-", two, "-", two, ".CDF".
bool IsExportFileName(std::string_view name);

// The database is held exclusively from reading its last record through the export and the
// truncation to the recording of this run's call, so two nodes starting a new day at the same
// moment never both export it, and no record another node writes meanwhile is lost.
// today is the run's mm-dd-yy date. When the last record's CallDay is earlier than today, the
// database is exported and then emptied. Whenever that cannot be done whole, the database
// keeps the day and is not handed on: a call recorded into it would blend two days, and a
// later run exports the day instead. An export cut short by a crash is finished by the next
// run through the export's note (export_note.h), so that every day is exported exactly once.
// The export file goes into work_directory, which ends in a backslash.
Rollover RolloverDay(const Env& env, const std::string& work_directory,
                     const std::string& database_path, const std::string& today);

// Appends one line per record and a totals line to the finished day's export file (named and
// dated after today - 1, whatever the records' days), reading through the held database, in
// one write after the export's note. kExported only when every line reached the disk.
enum class ExportResult { kExported, kNotCreated, kNotWritten };
ExportResult ExportDay(FileSystem& files, const std::string& work_directory,
                       const std::string& today, File* database);

// The export's lines of one record and of the totals, without their CR LF.
std::string ExportRecordLine(const CallRecord& record, const std::string& finished_day);
std::string ExportTotalsLine(const CallTotals& totals, const std::string& finished_day);

// Whether an export's line (without its CR LF) is a record line of this call: the caller's
// trimmed name and the call's login time, whatever its count and day.
bool IsExportLineOf(std::string_view line, const CallRecord& call);

}  // namespace trovex

#endif  // TROVEX_CALLDB_ROLLOVER_H_

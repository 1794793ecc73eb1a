// The day rollover: at the first call of a new day the finished day goes to its daily export
// file (mm-dd-yy.CDF in the work directory) and the call database is emptied.
#ifndef TROVEX_CALLDB_ROLLOVER_H_
#define TROVEX_CALLDB_ROLLOVER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "calldb/call_database.h"
#include "calldb/export_note.h"
#include "platform/file.h"
#include "textio/record_file.h"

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
  // mm-dd-yy.CDF of the day before today; for an export cut short, the file it was written
  // to, which the note names: the day is finished where it began, dated as it was, whatever
  // day the call that finds the note comes on.
  std::string export_name;
};

// records: the database's records (CallRecordCount); last_day: the CallDay of its last one.
// Whether the day the database holds is over today, so that it is due for export.
bool DayIsOver(int64_t records, int16_t last_day, const std::string& today);

// note is what the note says, where note_state is kFound.
DayPlan PlanDay(NoteState note_state, const ExportNote& note, int64_t records, int16_t last_day,
                const std::string& today);

// What the plan says of the note, carried out: the export file cut back to where the
// interrupted export's lines began (kCutBack), and a note that has served removed (kCutBack,
// kUnfinished, kFinished). kFailed when that could not be done: the day must wait; kHeld when
// another process held the export file, which this step did not wait for.
enum class Settled { kDone, kHeld, kFailed };
Settled SettleExportNote(FileSystem& files, const std::string& work_directory, const DayPlan& plan,
                         const ExportNote& note);

// Appends one line per record and a totals line to the finished day's export file, name
// (mm-dd-yy.CDF, the lines dated by it, whatever the records' days), reading through the held
// database, a block at a time after the export's note. kExported only when every line reached
// the disk.
// kHeld: another process (a reader of the history) holds the export file, which the export
// did not wait for: nothing of the day was written.
enum class ExportResult { kExported, kNotCreated, kNotWritten, kHeld };
ExportResult ExportDay(FileSystem& files, const std::string& work_directory,
                       const std::string& name, const RecordSource& database);

}  // namespace trovex

#endif  // TROVEX_CALLDB_ROLLOVER_H_

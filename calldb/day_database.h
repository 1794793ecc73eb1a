// The day's call database as one run holds it: opened for update once, the day decided (at the
// first call of a new day the finished day is exported and the database emptied), the call
// recorded, the bulletin's records read, and let go before the bulletin is waited for. It is
// held exclusively from the day check to the last read, so two nodes starting a new day at the
// same moment never both export it, and no record another node writes meanwhile is lost.
#ifndef TROVEX_CALLDB_DAY_DATABASE_H_
#define TROVEX_CALLDB_DAY_DATABASE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "calldb/call_database.h"
#include "calldb/call_record.h"
#include "calldb/rollover.h"
#include "platform/env.h"
#include "platform/file.h"
#include "textio/record_file.h"

namespace trovex {

class DayDatabase {
 public:
  // today is the run's mm-dd-yy date; the export files go into work_directory, which ends in
  // a backslash. A database of at most whole_bytes is read whole once it is held, a larger one
  // as it is needed. Nothing is opened yet.
  DayDatabase(const Env& env, std::string work_directory, std::string database_path,
              std::string today, int64_t whole_bytes = kWholeDatabaseBytes);
  DayDatabase(const DayDatabase&) = delete;
  DayDatabase& operator=(const DayDatabase&) = delete;

  // Holds the database for update, making it where there is none, and decides the day: when
  // its last record's CallDay is earlier than today, the day is exported and the database
  // emptied. Whenever that cannot be done whole, the database keeps the day and is let go: a
  // call recorded into it would blend two days, and a later run exports the day instead. An
  // export cut short by a crash is finished by the next run through the export's note
  // (export_note.h), so that every day is exported exactly once. Anything but kSameDay and
  // kExported leaves the database let go.
  RolloverOutcome RolloverDay();

  // Opens the database for update alone (read and write, compatibility mode, up to three
  // attempts about a second apart) and reads it whole under the hold where it is small
  // enough; kNone once it is held, else the failure of the last attempt. A larger database
  // whose end is not where its length says (a network share serving a stale length) is not
  // held at all: appending there would overwrite another machine's record. RolloverDay opens it
  // so, after making it where there is none; a caller that knows the day the database holds
  // may open it alone and record into it.
  OpenFailure Open();

  // Records the parsed call: a call the finished day's export holds already is a duplicate
  // (kNotRead when that cannot be told); else it is merged into the caller's record, found by
  // trimmed name, or appended as a new record stored with NewRecordDay, and committed to disk
  // at once; the totals are then those of the whole file. kNotOpened when the database is not
  // held: a call recorded without the day check could land in a finished day.
  RecordOutcome RecordCall(CallRecord call);
  // The totals of the file as RecordCall left it; zeros before it has recorded.
  const CallTotals& totals() const { return totals_; }

  // The records as this hold reads them, for the bulletin's rows: from memory where the file
  // was read whole. Valid until the next change; no file (every read fails) once let go, or
  // once a change failed, since what the file holds is then not known.
  RecordSource Records() const;

  // Which file and what failed, in the system's words, where RolloverDay or RecordCall did
  // not do their work ("C:\\BBS\\QUILMA.DB: No space left on device"); empty before.
  const std::string& FailureReason() const { return failure_; }

  // Lets the database go; what was read stays readable only through what was copied out.
  void Release();

  // Holds the database again, shared, and reads it as Records() then gives it, in one attempt
  // that waits for nothing: false where another node holds it for writing or has claimed the
  // next turn (that node writes the bulletin after this run), or it cannot be read. For the
  // bulletin's rows once the bulletin is held after a wait, since another node may have
  // recorded a call and written the bulletin meanwhile. Let go with Release.
  bool ReadAgain();

 private:
  // The file's bytes, read whole under the hold, in room bytes of memory of which only those
  // written are touched.
  struct Image {
    std::unique_ptr<char[]> bytes;
    int64_t size = 0, room = 0;
  };

  std::optional<RolloverOutcome> Hold();
  bool WaitForExport();
  RolloverOutcome DecideDay();
  RolloverOutcome ExportFinishedDay(const std::string& name);
  bool Write(int64_t offset, const char* bytes, int64_t n);
  bool Cut(int64_t length);
  bool Commit();
  bool WriteRecordSafely(int64_t n, const RecordBytes& bytes, const RecordBytes* old,
                         int64_t old_length);
  // Notes why the step failed, the first time only: what a failure leads to (a record put
  // back, a cut) is not why.
  void Failed(const std::string& path, const std::string& what);

  const Env& env_;
  const std::string work_directory_, database_path_, today_;
  const int64_t whole_bytes_;
  std::unique_ptr<File> file_;
  std::optional<Image> image_;
  bool lost_ = false;        // a change failed: what the file holds is not known
  std::string held_export_;  // the export file another process held as the day was decided
  // The CallDay of the database's last record once the day is decided, the day it holds;
  // nullopt when it is empty.
  std::optional<int16_t> day_;
  CallTotals totals_;
  std::string failure_;
};

}  // namespace trovex

#endif  // TROVEX_CALLDB_DAY_DATABASE_H_

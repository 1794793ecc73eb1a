#include "calldb/rollover.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "calldb/day_number.h"
#include "textio/record_file.h"
#include "textio/text.h"
#include "textio/text_file.h"

namespace trovex {

namespace {

// A quote inside the text is doubled, so that a name holding one keeps every field in place.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string FlagField(const CallRecord& r, char flag) {
  return Quoted(r.Flags.Contains(flag) ? std::string(1, flag) : " ");
}

std::string Numbers(std::initializer_list<int16_t> values) {
  std::string out;
  for (int16_t v : values) out += "," + std::to_string(v);
  return out;
}

int16_t LastDay(File* database) {
  int64_t count = RecordCount(database, kCallRecordSize);
  RecordBytes bytes;
  if (count == 0 || !ReadRecord(database, count, kCallRecordSize, bytes.data())) return 0;
  return DecodeCallRecord(bytes.data()).CallDay;
}

}  // namespace

std::string ExportRecordLine(const CallRecord& r, const std::string& day) {
  return Quoted(TrimBlanks(r.CallerName.Text())) + Numbers({r.Calls}) + "," + Quoted(day) + "," +
         Quoted(SecondsToTime(r.LoginTime).substr(0, 5)) + "," + Quoted(TrimBlanks(r.Baud.Text())) +
         "," + Quoted(TrimBlanks(r.Security.Text())) +
         Numbers({r.Uploads, r.Downloads, r.Messages, r.Pages, r.Minutes}) + "," +
         FlagField(r, 'C') + "," + FlagField(r, 'P') + "," + FlagField(r, 'N');
}

std::string ExportTotalsLine(const CallTotals& t, const std::string& day) {
  return Quoted("TOTALS FOR " + day) +
         Numbers({t.TotalCalls, t.TotalMinutes, t.TotalUploads, t.TotalDownloads, t.TotalMessages,
                  t.TotalPages, t.CarrierLostCount, t.PasswordFailCount, t.NewUserCount});
}

bool ExportDay(FileSystem& files, const std::string& work_directory, const std::string& today,
               File* database) {
  const int16_t finished = Wrap16(DateToDayNumber(today) - 1);
  const std::string day = ToShortDate(DayNumberToDate(finished));
  const std::string path = work_directory + day + ".CDF";
  if (!files.FileExists(path)) files.CreateNew(path);
  AppendTarget target = OpenForAppending(files, path);
  if (target.file == nullptr) return false;

  TextWriter out(target.file.get(), target.offset);
  CallTotals totals;
  // Counted in 64 bits, so a day of more than 32,767 callers is exported whole.
  CallRecordReader reader(database);
  while (const char* bytes = reader.Next()) {
    CallRecord record = DecodeCallRecord(bytes);
    AddToTotals(record, &totals);
    if (!out.WriteLine(ExportRecordLine(record, day))) return false;
  }
  return out.WriteLine(ExportTotalsLine(totals, day)) && target.file->Commit();
}

Rollover RolloverDay(const Env& env, const std::string& work_directory,
                     const std::string& database_path, const std::string& today) {
  Rollover result;
  if (!env.files.FileExists(database_path)) env.files.CreateNew(database_path);
  // Checked here, whether or not an export is due: from 2000 on an empty database's last day,
  // 0, is later than today, so a missing one would otherwise pass unreported.
  if (!env.files.FileExists(database_path)) {
    result.database_missing = true;
    return result;
  }
  result.held_database = OpenDatabaseForUpdate(env, database_path);
  File* db = result.held_database.get();
  // A database that could not be opened is never taken for an empty one.
  if (db == nullptr) return result;
  if (LastDay(db) < DateToDayNumber(today) && ExportDay(env.files, work_directory, today, db)) {
    db->Truncate(0);
    db->Commit();
  }
  return result;
}

}  // namespace trovex

/*
 * Foretells what a run would do with the call database and with the bulletin, and puts it in the
 * report; neither function writes to them. CheckDatabase works inwards: is the file there, can it
 * be held, can it be read, and then what PlanDay, FateOfLateCall and FateOfCall decide on the
 * records found. A Fail ends it on the spot. CheckBulletin settles what the path names, then the
 * header, then rights and holds, and a flag decides whether it may close on good news. The two
 * share no state.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/check_sections.h"
#include "bulletin/bulletin_writer.h"
#include "calldb/call_database.h"
#include "calldb/day_number.h"
#include "calldb/export_note.h"
#include "calldb/late_call.h"
#include "calldb/rollover.h"
#include "textio/file_replacement.h"
#include "textio/text.h"
#include "textio/text_file.h"

namespace trovex::check {

// The day check, the caller's fate and whether the database could be held for update now:
// the run's own decisions (PlanDay, FateOfCall) on what is there.
void CheckDatabase(const Env& env, const Settings& settings, const CallRecord& call,
                   Report* report) {
  FileSystem& files = env.files;
  report->Line("Call database:");
  const std::string today = TodayShortDate(env.clock);
  const PathInfo db = files.Inspect(settings.DatabasePath);
  if (!db.exists) {
    // A missing database is no failure in itself, as the run makes one; what counts is whether the
    // work directory can take it. A work directory of a lone backslash is the root, so it is asked
    // about as "/".
    const PathInfo dir =
        files.Inspect(settings.WorkDirectory == "\\" ? "/" : settings.WorkDirectory);
    if (!dir.directory || !dir.writable) {
      report->Fail(
          "missing, and the work directory cannot hold it: the run ends with "
          "\"Error : Cannot find TROVEX Database.\"");
      return;
    }
    report->Item("records", "none yet: the run would create it and append the call");
    return;
  }
  if (!db.regular) {
    report->Fail(
        "no file of that name but a directory or a device: the run ends with "
        "\"Error : Cannot find TROVEX Database.\"");
    return;
  }
  // Held for update for a moment, as the run holds it, without waiting: what another node's
  // hold or this user's rights would do to the run shows here.
  {
    // `update` lives to the end of this block, so the hold is gone before the file is opened again
    // for reading below.
    const OpenResult update =
        files.Open(settings.DatabasePath, Access::kReadWrite, Share::kCompatibility);
    if (update.file == nullptr) {
      // The two violations mean that another process has the file and may let go of it; whatever
      // else stops the open is put down to this user's rights.
      report->Fail(update.failure == OpenFailure::kSharingViolation ||
                           update.failure == OpenFailure::kLockViolation
                       ? "held by another node just now: if it stays held, the run shows "
                         "\"ERROR 1: Error Opening File QUILMA.DB .....\" after about two seconds"
                       : "cannot be opened for writing by this user: the run shows \"ERROR 1: "
                         "Error Opening File QUILMA.DB .....\" (see \"Several users\" in the "
                         "README)");
      return;
    }
  }
  OpenResult read = files.Open(settings.DatabasePath, Access::kRead, Share::kDenyNone);
  ExportNote note;
  const NoteState note_state = ReadExportNote(files, settings.WorkDirectory, &note);
  std::optional<CallRecord> stored;
  int16_t last_day = 0;
  CallRecordReader reader(read.file.get());
  const int64_t records = reader.count();
  const std::string_view caller = TrimBlanks(call.CallerName.Text());
  // One pass gathers both facts needed below: last_day is overwritten by each record, while
  // `stored` keeps the first one that is the caller's. With records of days 118, 119 and 119, the
  // caller's being the first and the third, last_day ends at 119 and `stored` holds the record of
  // day 118.
  while (const char* bytes = reader.Next()) {
    CallRecord r = DecodeCallRecord(bytes);
    last_day = r.CallDay;
    if (!stored && IsCallersRecord(bytes, caller)) stored = r;
  }
  // Asked after the loop, since a read can fail partway; last_day and `stored` would then come
  // from part of the records and must not be used.
  if (read.file == nullptr || reader.failed()) {
    report->Fail("cannot be read: the run shows \"ERROR 1: Error Opening File QUILMA.DB .....\"");
    return;
  }
  // With no records last_day is still its starting 0, which is no record's day, so it is left out.
  report->Item("records", std::to_string(records) +
                              (records > 0 ? ", the last one from " + Day(last_day) : ""));
  if (records > 0 && last_day > DateToDayNumber(today)) {
    report->Problem("the last record is from " + Day(last_day) + ", later than today (" + today +
                    "): nothing is exported until that day has passed. Is the clock right?");
  }
  const DayPlan plan = PlanDay(note_state, records, last_day, today);
  // An unreadable note ends the check; the other states are ones the run clears up by itself
  // before it comes to the call.
  switch (plan.note) {
    case DayPlan::Note::kNone:
      break;
    case DayPlan::Note::kUnreadable:
      report->Fail(
          "the export's note QUILMA.JNL cannot be read: the run shows \"ERROR 1: "
          "Error Opening File QUILMA.DB .....\" until it can");
      return;
    case DayPlan::Note::kUnfinished:
      report->Item("export note", "cut short before any export began: the run removes it");
      break;
    case DayPlan::Note::kFinished:
      report->Item("export note", "left by a finished export: the run removes it");
      break;
    case DayPlan::Note::kCutBack:
      report->Item("export note", "an export to " + note.file_name +
                                      " was cut short: the run cuts that file back to " +
                                      std::to_string(note.length) + " bytes and exports again");
      break;
  }
  // A call dated before today is a duplicate when the finished day's export holds it, or
  // will once the run has exported the database that holds it.
  const bool exported_now = plan.export_day && stored &&
                            FateOfCall(&*stored, call) == CallerFate::kDuplicate;
  // The database's answer goes first because the export file does not yet hold what this run would
  // add to it.
  switch (exported_now ? LateCallFate::kExported
                       : FateOfLateCall(files, settings.WorkDirectory, today, call)) {
    case LateCallFate::kRecord:
      break;
    case LateCallFate::kExported:
      report->Fail("this call went out with the finished day's export (" + ExportFileName(today) +
                   "): the run shows \"DUPLICATE record found - exiting.\"");
      return;
    case LateCallFate::kNotRead:
      report->Fail(ExportFileName(today) +
                   " cannot be read, so whether it holds this call cannot be told: the run "
                   "shows \"ERROR 1: Error Opening File QUILMA.DB .....\"");
      return;
  }
  if (plan.export_day) {
    report->Item("new day", "today is " + today + ": the run first exports the finished day to " +
                                plan.export_name + " and empties the database");
    const PathInfo exported = files.Inspect(settings.WorkDirectory + plan.export_name);
    // A name that is not there yet passes; what stops the export is something there that is no
    // regular file or cannot be written.
    if (exported.exists && (!exported.regular || !exported.writable)) {
      report->Fail(plan.export_name +
                   " cannot be written: the run shows \"ERROR 1: Error "
                   "Opening File QUILMA.DB .....\" and keeps the day");
      return;
    }
    // The export empties the database, so the record found above would be gone when the call is
    // recorded. Without this the check could promise a merge into it.
    stored.reset();
  }
  // Records behind a finished export's note count as gone too, in step with `kept` below.
  if (plan.note == DayPlan::Note::kFinished) stored.reset();
  switch (FateOfCall(stored ? &*stored : nullptr, call)) {
    case CallerFate::kDuplicate:
      report->Fail(
          "this call is recorded already: the run shows \"DUPLICATE record found - "
          "exiting.\"");
      return;
    case CallerFate::kMerge:
      report->Item("the call", "would be merged into the caller's record");
      return;
    case CallerFate::kAppend: {
      // The last day binds the new record when records stay in the database: there are some, no
      // export empties it and no finished export has taken them. Otherwise NewRecordDay gets
      // nullopt in its place.
      const bool kept = records > 0 && !plan.export_day && plan.note != DayPlan::Note::kFinished;
      const int16_t day = NewRecordDay(call.CallDay, kept ? std::optional<int16_t>(last_day)
                                                          : std::nullopt,
                                       DateToDayNumber(today));
      // The day is named when it is not the call's own: a call of day 119 that is given day 120 is
      // shown with day 120.
      report->Item("the call", "would be appended as a new record" +
                                   (day == call.CallDay
                                        ? std::string()
                                        : " of " + Day(day) +
                                              ", the database's day, which never goes back"));
      return;
    }
  }
}

// Whether the bulletin could be replaced: the run's own refusal of a kept file, its read of
// the header, and the holds and rights its write needs.
void CheckBulletin(FileSystem& files, const Settings& settings, Report* report) {
  report->Line("Bulletin:");
  bool ok = true;
  // Failures go through this so that `ok` is cleared with them; a bare report->Fail would let the
  // closing line still say that the bulletin could be replaced.
  auto fail = [&](const std::string& text) {
    ok = false;
    report->Fail(text);
  };
  const std::string error2 =
      ": the call is recorded, but the run shows \"ERROR 2: Error Opening "
      "BULLETIN .....\"";
  if (settings.BulletinPath.empty()) {
    fail("no bulletin is named on line 4" + error2);
    return;
  }
  // Settled before the open for writing further down, so that a path naming the database or the
  // caller log does not get that far.
  if (BulletinIsKeptFile(files, settings)) {
    fail(
        "line 4 names a file the run reads or keeps (the configuration, the caller "
        "log, the TCAN file, the database or an export): it is never written" +
        error2);
    return;
  }
  if (settings.HeaderPresent && HeaderIsBulletin(files, settings)) {
    report->Item("header file",
                 "names the bulletin itself: ignored, the bulletin has no header lines (and "
                 "no @CLS@)");
  } else if (settings.HeaderPresent) {
    // The run's own copy of the header, counted instead of written; its first bytes looked
    // at for the usual traps.
    OpenResult opened = files.Open(settings.HeaderPath, Access::kRead, Share::kDenyNone);
    // The lambda drops each line, so the run's own copying code does the counting; no value means
    // the header could not be opened or read.
    const std::optional<int64_t> lines =
        opened.file == nullptr ? std::nullopt
                               : CopyHeaderLines(opened.file.get(), [](std::string_view) {});
    std::string bytes(4096, '\0');
    // A sample of at most 4096 bytes serves for the two hints. A failed read gives a negative
    // count, which max turns into 0: 1300 bytes read leave a string of 1300, and -1 leaves an
    // empty one.
    const int64_t got = opened.file ? opened.file->ReadAt(0, bytes.data(), 4096) : 0;
    bytes.resize(std::max<int64_t>(got, 0));
    if (!lines) {
      fail("the header file cannot be read" + error2);
      return;
    }
    report->Item("header lines", std::to_string(*lines) + ", read whole");
    // Warns when the sample has an LF but not one CR LF; a header with mixed line ends passes.
    if (bytes.find('\n') != std::string::npos && bytes.find("\r\n") == std::string::npos) {
      report->Problem(
          "the header's lines end in LF alone: the host shows it as one line. Save "
          "it with CR LF line ends");
    }
    // In UTF-8 the accented letter of the example is the two bytes C3 and A9, which code page 437
    // shows as two separate signs.
    if (LooksLikeUtf8(bytes)) {
      report->Problem(
          "the header looks like UTF-8: the board shows code page 437, so \"Caf\xC3\xA9\" "
          "shows as \"Caf\xE2\x94\x9C\xE2\x8C\x90\". Save it in code page 437");
    }
  }
  const std::string folder = FolderOf(settings.BulletinPath);
  const PathInfo dir = files.Inspect(folder.empty() ? "." : folder);
  const PathInfo bulletin = files.Inspect(settings.BulletinPath);
  // The first reason that applies is the one told, so the order matters: a missing folder makes
  // its rights meaningless, and the hold is tried last, once the rights allow a write. A bulletin
  // that is not there yet passes when its folder can be written.
  if (bulletin.device) {
    fail("line 4 names a device, where no file can be made" + error2);
  } else if (!dir.directory) {
    fail("the bulletin's folder does not exist" + error2);
  } else if (bulletin.exists && (!bulletin.regular || !bulletin.writable)) {
    fail("the bulletin cannot be written by this user" + error2);
  } else if (!dir.writable) {
    fail(
        "the bulletin's folder cannot be written by this user (the new bulletin is "
        "written beside the old one)" +
        error2);
  } else if (bulletin.exists) {
    // Nothing is written: asking for the file with sharing denied shows whether another process
    // has it, and the hold ends with this block.
    const OpenResult held = files.Open(settings.BulletinPath, Access::kWrite, Share::kDenyAll);
    if (held.file == nullptr && IsRetryable(held.failure)) {
      fail(
          "the bulletin is held by another process just now (the host showing it): "
          "if it stays held, the call is recorded but the run shows \"ERROR 2: Error "
          "Opening BULLETIN .....\" after about two seconds");
    }
  }
  if (ok) report->Item("bulletin", "could be replaced whole");
}

}  // namespace trovex::check

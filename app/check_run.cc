// The sections of --check that tell what the run did over the dry file system, and the
// traps of the files it writes.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/check_sections.h"
#include "bulletin/bulletin_writer.h"
#include "calldb/call_database.h"
#include "calldb/day_number.h"
#include "calldb/export_file_name.h"
#include "calldb/late_call.h"
#include "calldb/rollover.h"
#include "callerlog/exclusion_list.h"
#include "textio/file_replacement.h"

namespace trovex::check {
namespace {

// The last part of a path. The extra 1 skips the separator after the folder; a path without a
// folder is returned whole.
std::string Name(const std::string& path) {
  const std::string folder = FolderOf(path);
  return path.substr(folder.empty() ? 0 : folder.size() + 1);
}

// What an operation is, in a few words: what it did, or (tried) what it tried and failed.
std::string Words(const DryOp& op, bool tried) {
  // Both wordings are built each time and the flag picks one, which keeps the two forms of an
  // operation side by side in each case.
  const auto say = [tried](std::string done, std::string trying) { return tried ? trying : done; };
  switch (op.kind) {
    case DryOp::Kind::kOpen: {
      const std::string how = op.access == Access::kRead    ? "reading"
                              : op.access == Access::kWrite ? "writing"
                                                            : "update";
      return say("opened for " + how, "opening it for " + how);
    }
    case DryOp::Kind::kRead:
      return say("read", "reading it");
    case DryOp::Kind::kCreate:
      return say("created", "creating it");
    case DryOp::Kind::kWrite: {
      const std::string bytes = std::to_string(op.bytes) + " bytes at " + std::to_string(op.offset);
      return say("written: " + bytes, "writing " + bytes);
    }
    case DryOp::Kind::kTruncate: {
      // For a truncation, offset holds the length the file is cut to, not a place in it.
      const std::string size = std::to_string(op.offset) + " bytes";
      return say("cut to " + size, "cutting it to " + size);
    }
    case DryOp::Kind::kReplace:
      return say("made anew, to be renamed over the old file",
                 "making it, to be renamed over the old file");
    case DryOp::Kind::kRename:
      return say("replaced by the new file", "renaming the new file over it");
    case DryOp::Kind::kRemove:
      return say("removed", "removing it");
  }
  return "";
}

// Decides which neighbouring operations are folded into one line with a count. Successful writes
// never match, because each line names its own bytes and offset; failed ones do, so retries with
// the same reason become one entry.
bool Same(const DryOp& a, const DryOp& b) {
  return a.kind == b.kind && a.path == b.path && a.ok == b.ok && a.why == b.why &&
         a.access == b.access && (a.kind != DryOp::Kind::kWrite || !a.ok);
}

// Words one failure for both the list of operations and the verdict. Three refused opens read as
// the path, "opening it for reading fails (3 tries)" and the reason; a single try gets no count.
std::string Failed(const DryOp& op, size_t tries) {
  return (op.path.empty() ? std::string("(no file named)") : NativePath(op.path)) + ": " +
         Words(op, true) + " fails" + (tries > 1 ? " (" + std::to_string(tries) + " tries)" : "") +
         ": " + op.why;
}

// Compared in the system's own spelling, so that a path written with other separators in the
// settings still matches the one the operation noted.
bool IsDatabase(const DryOp& op, const Settings& settings) {
  return NativePath(op.path) == NativePath(settings.DatabasePath);
}

bool IsBulletin(const DryOp& op, const Settings& settings) {
  return NativePath(op.path) == NativePath(settings.BulletinPath);
}

// What the run does instead of the failed operation at i, where it goes past it by design
// and the failure is no danger: a file not there yet that the run then makes, a TCAN file
// that is not there (the list is optional), no file named, a new bulletin that cannot be made
// where the old one is then written in place. Empty when the failure is no such one.
std::string PassedBy(const std::vector<DryOp>& ops, size_t i, const Settings& settings) {
  const DryOp& op = ops[i];
  if (op.ok) return "";
  if (op.path.empty()) return "nothing is opened";
  if (op.kind == DryOp::Kind::kOpen && op.missing) {
    for (size_t j = i + 1; j < ops.size(); ++j) {
      if (ops[j].kind == DryOp::Kind::kCreate && NativePath(ops[j].path) == NativePath(op.path)) {
        return "not there yet: the run makes it";
      }
    }
  }
  // The run's own rule for a TCAN file that does not open.
  if (op.kind == DryOp::Kind::kOpen && !settings.ExclusionListPath.empty() &&
      NativePath(op.path) == NativePath(settings.ExclusionListPath) && IsNoList(op.found)) {
    return op.missing ? "not there: no caller is excluded" : "a folder: no caller is excluded";
  }
  if (op.kind == DryOp::Kind::kReplace) {
    for (size_t j = i + 1; j < ops.size(); ++j) {
      if (ops[j].ok && ops[j].kind == DryOp::Kind::kWrite && IsBulletin(ops[j], settings)) {
        return "no new file can take the bulletin's place (" + op.why +
               "): the old one is written in place";
      }
    }
  }
  return "";
}

// The days of the database's records that a clock set wrong leaves behind.
struct RecordDays {
  int64_t records = 0;
  int16_t last = 0;    // the last record's CallDay, which the day check reads
  int64_t ahead = 0;   // records dated today or later
  int16_t latest = 0;  // the latest of those
};

// What the next runs do with records dated past the day they will be exported as, by the
// run's own rules (DayIsOver, NewRecordDay, ExportFileName), told with the files they go to.
// The rules stay: a day check that stopped at a wrong date would never export again.
void ForetellDays(const RecordDays& days, const Settings& settings, const std::string& today,
                  Report* report) {
  if (days.records == 0) return;
  const int16_t today_number = DateToDayNumber(today);
  const std::string last = Day(days.last);
  const std::string work = NativePath(settings.WorkDirectory);
  if (DayIsOver(days.records, days.last, today)) {
    if (days.ahead == 0) return;
    const std::string name = ExportFileName(today);
    report->Problem(std::to_string(days.ahead) + " record(s) are dated today or later (up to " +
                    Day(days.latest) + "), but the last one is from " + last +
                    ", a clock set back: the next call exports them all to " + work + name +
                    ", dated " + name.substr(0, 8) +
                    ", the day before today. Set every node's clock right; their calls then "
                    "stand in the history under that day");
    return;
  }
  if (days.last <= today_number) return;
  const std::string prefix =
      "the last record is from " + last + ", later than today (" + today + "): ";
  if (NewRecordDay(today_number, days.last, today_number) == days.last) {
    report->Problem(prefix +
                    "this node's clock is a day behind the node that recorded it. Today's "
                    "calls are stored with " +
                    last +
                    "'s date, so that the day never goes back, and nothing is exported until "
                    "the first call after " +
                    last + ". Set the nodes' clocks alike");
    return;
  }
  report->Problem(prefix +
                  "a clock was ahead when it was recorded. Nothing is exported while the last "
                  "record is from " +
                  last +
                  "; a new caller's record is stored with its own date, "
                  "and once the last record is from today, the first call of a later day exports "
                  "the whole database, the records from " +
                  last +
                  " among them, as that day's "
                  "finished day (" +
                  work + today +
                  ".CDF for a call tomorrow). Set every node's "
                  "clock right");
}

// Exports named after today or a later day: only a clock that was ahead can have written them.
void ExportsDatedAhead(FileSystem& files, const Settings& settings, const std::string& today,
                       Report* report) {
  const std::optional<std::vector<std::string>> names = files.FileNames(settings.WorkDirectory);
  if (!names) return;
  std::vector<std::string> ahead;
  for (const std::string& name : *names) {
    if (IsExportFileName(name) && DateToDayNumber(name.substr(0, 8)) >= DateToDayNumber(today)) {
      ahead.push_back(name);
    }
  }
  std::sort(ahead.begin(), ahead.end());
  for (const std::string& name : ahead) {
    report->Problem(NativePath(settings.WorkDirectory) + name +
                    " is dated today or later: a clock that was ahead wrote it, and the history "
                    "shows its calls under " +
                    name.substr(0, 8) +
                    ". Set every node's clock right; the file can then be renamed after the day "
                    "its calls were made (the history reads any mm-dd-yy.CDF)");
  }
}

}  // namespace

void CheckDatabase(FileSystem& files, const Settings& settings, const std::string& today,
                   Report* report) {
  report->Line("Call database:");
  OpenResult read = files.Open(settings.DatabasePath, Access::kRead, Share::kNoHold);
  if (read.file == nullptr) {
    report->Item("records", files.FileExists(settings.DatabasePath)
                                ? "(cannot be read)"
                                : "none yet: the run creates it");
    return;
  }
  CallRecordReader reader(read.file.get());
  RecordDays days;
  const int16_t today_number = DateToDayNumber(today);
  while (const char* bytes = reader.Next()) {
    days.last = DecodeCallRecord(bytes).CallDay;
    // Dated today or later: later than the day a rollover today would export them as.
    if (days.last >= today_number) {
      ++days.ahead;
      days.latest = std::max(days.latest, days.last);
    }
  }
  if (reader.failed()) {
    report->Item("records", "(cannot be read whole)");
    return;
  }
  days.records = reader.count();
  report->Item("records", std::to_string(days.records) +
                              (days.records > 0 ? ", the last one from " + Day(days.last) : ""));
  ForetellDays(days, settings, today, report);
  ExportsDatedAhead(files, settings, today, report);
}

void CheckBulletin(FileSystem& files, const Settings& settings, Report* report) {
  report->Line("Bulletin:");
  report->Item("bulletin", settings.BulletinPath.empty() ? "(none named on line 4)"
                                                         : NativePath(settings.BulletinPath));
  const FileLook bulletin = files.Look(settings.BulletinPath);
  if (!settings.BulletinPath.empty() && BulletinIsKeptFile(files, settings, bulletin)) {
    report->Fail("line 4 names a file the board keeps (the configuration, the caller log, the "
                 "TCAN file, the call database or an export), by this name or another: the run "
                 "never writes the bulletin over it. Name the bulletin's own file on line 4");
  }
  if (!settings.HeaderPresent) return;
  if (HeaderIsBulletin(files, settings, bulletin)) {
    report->Item("header file",
                 "names the bulletin itself: ignored, the bulletin has no header lines (and "
                 "no @CLS@)");
    return;
  }
  // The run's own copy of the header, counted instead of written; its first bytes looked at
  // for the usual traps.
  OpenResult opened = files.Open(settings.HeaderPath, Access::kRead, Share::kNoHold);
  const std::optional<int64_t> lines =
      opened.file == nullptr ? std::nullopt
                             : CopyHeaderLines(opened.file.get(), [](std::string_view) {});
  report->Item("header lines",
               lines ? std::to_string(*lines) + ", read whole" : std::string("(cannot be read)"));
  std::string bytes(4096, '\0');
  const std::optional<int64_t> got =
      opened.file ? opened.file->ReadAt(0, bytes.data(), 4096) : std::nullopt;
  bytes.resize(got.value_or(0));  // a header that cannot be read has no traps to tell
  if (bytes.find('\n') != std::string::npos && bytes.find("\r\n") == std::string::npos) {
    report->Problem(
        "the header's lines end in LF alone: the host shows it as one line. Save "
        "it with CR LF line ends");
  }
  if (LooksLikeUtf8(bytes)) {
    report->Problem(
        "the header looks like UTF-8: the board shows code page 437, so \"Caf\xC3\xA9\" "
        "shows as \"Caf\xE2\x94\x9C\xE2\x8C\x90\". Save it in code page 437");
  }
}

// The CallDay of the record the run appended at offset, as the dry world holds it.
std::optional<int16_t> AppendedDay(DryFileSystem& dry, const Settings& settings, int64_t offset) {
  OpenResult db = dry.Open(settings.DatabasePath, Access::kRead, Share::kNoHold);
  RecordBytes bytes;
  // A short read counts as no answer, since a partial record must not be decoded. The caller then
  // leaves the day out of its sentence.
  if (db.file == nullptr ||
      db.file->ReadAt(offset, bytes.data(), kCallRecordSize) != kCallRecordSize) {
    return std::nullopt;
  }
  return DecodeCallRecord(bytes.data()).CallDay;
}

void ShowTheRun(DryFileSystem& dry, size_t from, const Settings& settings, const CallRecord& call,
                Report* report) {
  const std::vector<DryOp> ops = dry.ops();  // a copy: reading back notes more
  report->Line("The run, dry (as " + dry.user().name + "):");
  for (size_t i = from; i < ops.size();) {
    size_t same = i + 1;
    while (same < ops.size() && Same(ops[i], ops[same])) ++same;
    const DryOp& op = ops[i];
    const std::string times = same - i > 1 ? " (" + std::to_string(same - i) + " times)" : "";
    if (op.ok) {
      report->Line("    " + NativePath(op.path) + ": " + Words(op, false) + times);
    } else if (op.path.empty() && i == from) {
      // The run's first open is of its configuration, which was not found.
      report->Line("    the configuration file: not found, so every line of it reads as empty");
    } else if (const std::string instead = PassedBy(ops, i, settings); !instead.empty()) {
      report->Line("    " +
                   (op.path.empty() ? std::string("(no file named)") : NativePath(op.path)) + ": " +
                   instead + times);
    } else {
      report->Failed(Failed(op, same - i));
    }
    i = same;
  }
  report->Line("What the run would do:");
  bool exported = false, wrote_call = false, replaced = false, in_place = false;
  std::string why_in_place;
  for (size_t i = from; i < ops.size(); ++i) {
    const DryOp& op = ops[i];
    if (!op.ok) {
      if (op.kind == DryOp::Kind::kReplace) why_in_place = op.why;
      continue;
    }
    const std::string name = Name(NativePath(op.path));
    if (op.kind == DryOp::Kind::kWrite && IsExportFileName(name) && !exported) {
      exported = true;
      report->Item("new day", "the run first exports the finished day to " + name +
                                  " and empties the database");
    }
    if (op.kind == DryOp::Kind::kWrite && IsDatabase(op, settings) && !wrote_call) {
      wrote_call = true;
      if (op.offset + op.bytes <= op.size_before) {
        report->Item("the call", "would be merged into the caller's record");
      } else {
        const std::optional<int16_t> day = AppendedDay(dry, settings, op.offset);
        report->Item("the call", "would be appended as a new record" +
                                     (!day || *day == call.CallDay
                                          ? std::string()
                                          : " of " + Day(*day) +
                                                ", the database's day, which never goes back"));
      }
    }
    if (op.kind == DryOp::Kind::kRename) replaced = true;
    if (op.kind == DryOp::Kind::kWrite &&
        NativePath(op.path) == NativePath(settings.BulletinPath)) {
      in_place = true;
    }
  }
  if (replaced) {
    report->Item("bulletin", "would be replaced whole");
  } else if (in_place) {
    report->Item("bulletin",
                 why_in_place.empty()
                     ? "would be written in place under its hold"
                     : "would be written in place under its hold, since no new file can take its "
                       "place: " +
                           why_in_place);
  }
}

// Returns the first read that failed, or empty text when there was none. Failed opens are not
// counted here; Why asks this before anything else and leaves them to WhyTheRunStopped.
std::string ReadThatFailed(const DryFileSystem& dry, size_t from) {
  const std::vector<DryOp>& ops = dry.ops();
  for (size_t i = from; i < ops.size(); ++i) {
    if (ops[i].kind == DryOp::Kind::kRead && !ops[i].ok) return Failed(ops[i], 1);
  }
  return "";
}

std::string WhyTheRunStopped(const DryFileSystem& dry, size_t from, const Settings& settings,
                             bool recorded) {
  const std::vector<DryOp>& ops = dry.ops();
  // Once the call is recorded, only what failed after its record keeps the bulletin out.
  if (recorded) {
    for (size_t i = from; i < ops.size(); ++i) {
      if (ops[i].ok && ops[i].kind == DryOp::Kind::kWrite && IsDatabase(ops[i], settings)) {
        from = i + 1;
      }
    }
  }
  for (size_t i = from; i < ops.size(); ++i) {
    if (ops[i].ok || !PassedBy(ops, i, settings).empty()) continue;
    size_t same = i + 1;
    while (same < ops.size() && Same(ops[i], ops[same])) ++same;
    return Failed(ops[i], same - i);
  }
  return "";
}

}  // namespace trovex::check

#include "app/check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_driver.h"
#include "bulletin/bulletin_writer.h"
#include "calldb/call_database.h"
#include "calldb/day_number.h"
#include "calldb/export_note.h"
#include "calldb/rollover.h"
#include "callerlog/call_parser.h"
#include "callerlog/exclusion_list.h"
#include "callerlog/last_call.h"
#include "callerlog/log_line.h"
#include "callerlog/log_reader.h"
#include "config/settings.h"
#include "config/version.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "textio/block_writer.h"
#include "textio/text.h"
#include "textio/text_file.h"

namespace trovex {
namespace {

class Report {
 public:
  explicit Report(std::string* out) : out_(out) {}
  void Line(std::string_view text) { *out_ += std::string(text) + "\n"; }
  void Item(std::string_view label, std::string_view text) {
    Line("  " + std::string(label) + std::string(label.size() < 26 ? 26 - label.size() : 1, ' ') +
         std::string(text));
  }
  // A problem the run would meet; the check's exit code follows the call, not these.
  void Problem(std::string_view text) { Line("  ! " + std::string(text)); }
  // A problem that keeps the run from recording the call and writing the bulletin: the first
  // one is the check's last line.
  void Fail(std::string_view text) {
    Problem(text);
    if (first_failure_.empty()) first_failure_ = text;
  }
  bool failed() const { return !first_failure_.empty(); }
  // The last line, and the exit status: 0 only when the run would record and write.
  int Verdict() {
    if (!failed()) {
      Line("The run would record the call and rewrite the bulletin.");
      return 0;
    }
    Line("The run would not record the call and rewrite the bulletin: " + first_failure_);
    return 1;
  }

 private:
  std::string* out_;
  std::string first_failure_;
};

// A day as the board writes it, mm-dd-yy; a stored day number that is no date says so.
std::string Day(int16_t number) {
  const std::string date = DayNumberToDate(number);
  return date.size() == 10 ? ToShortDate(date) : "day number " + std::to_string(number);
}

// Bytes as a sysop can read them: control bytes as \r, \n, \t or \xNN.
std::string Visible(std::string_view text) {
  std::string out;
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A text from the board's files as the sysop's terminal shows it: control bytes written out,
// the PC character set's other bytes as their characters.
std::string Shown(std::string_view text) { return ForTerminal(Visible(text), PreviewInUtf8()); }

std::string Describe(FileSystem& files, const std::string& path, bool write) {
  if (path.empty()) return "(none named)";
  const std::string shown = NativePath(path);
  const PathInfo info = files.Inspect(path);
  std::string text = shown + ": ";
  if (!info.exists) return text + "missing";
  if (info.directory) {
    return text + "a directory" + (info.writable ? ", writable" : ", NOT writable by this user") +
           (write && !info.owner.empty() ? ", owned by " + info.owner : "");
  }
  if (!info.regular) return text + "not a regular file";
  text += std::to_string(info.size) + " bytes";
  if (!info.readable) text += ", NOT readable";
  if (write && !info.writable) text += ", NOT writable by this user";
  if (write && !info.owner.empty()) text += ", owned by " + info.owner;
  return text;
}

// The configuration's lines as ReadTextLine gives them, with a word on line ends that a Linux
// editor would have written.
void ShowLines(FileSystem& files, const std::string& path, Report* report) {
  OpenResult opened = files.Open(path, Access::kRead, Share::kDenyNone);
  if (opened.file == nullptr) {
    report->Problem("the file cannot be opened for reading: every line reads as empty");
    return;
  }
  std::string bytes(static_cast<size_t>(std::max<int64_t>(opened.file->Length(), 0)), '\0');
  const int64_t got = opened.file->ReadAt(0, bytes.data(), static_cast<int64_t>(bytes.size()));
  bytes.resize(got > 0 ? got : 0);
  LineReader reader(opened.file.get());
  static const char* const kMeaning[] = {"not read",       "not read",    "caller log",
                                         "bulletin",       "header file", "TCAN file",
                                         "work directory", "not read",    "callers to list"};
  for (int i = 0; i < 9; ++i) {
    const bool missing = reader.DataEnded();
    const std::string line = reader.ReadTextLine();
    report->Item("line " + std::to_string(i + 1) + " (" + kMeaning[i] + ")",
                 missing ? "(missing: reads as empty)" : "\"" + Visible(line) + "\"");
  }
  if (bytes.find('\n') != std::string::npos && bytes.find("\r\n") == std::string::npos) {
    report->Problem(
        "the lines end in LF alone: trovex ends a line at CR, so the whole file reads as one "
        "line. Save it with CR LF line ends (for example: sed -i 's/$/\\r/' FILE)");
  } else if (bytes.find('\r') == std::string::npos && !bytes.empty()) {
    report->Problem("the file holds no CR: it reads as a single line");
  }
}

const char* NodeFrom(NodeSource source) {
  switch (source) {
    case NodeSource::kOwn:
      return "from PCBNODE in trovex's own environment";
    case NodeSource::kParent:
      return "from PCBNODE in the parent's environment (trovex's own has none)";
    case NodeSource::kNone:
      return "no PCBNODE entry anywhere: node 0, a single-node board";
  }
  return "";
}

// Why the caller log gives no call, in the words of its format.
std::string WhyNoCall(FileSystem& files, const std::string& path, int32_t start) {
  const PathInfo info = files.Inspect(path);
  if (path.empty()) return "no caller log is named on line 3";
  if (!info.exists) return "the caller log does not exist";
  if (!info.regular) return "the caller log is not a regular file";
  if (info.size < 3 * kLogLineSize) {
    return "the caller log holds " + std::to_string(info.size / kLogLineSize) +
           " whole 64-byte line(s): a call needs a line before its separator, the separator "
           "and its first line";
  }
  if (start == 0) {
    return "no separator line (columns 1 to 10 all \"*\") stands between the log's first and "
           "its last 64-byte line; a separator on line 1 or on the last line opens no call";
  }
  return "after the separator on line " + std::to_string(start) +
         " no line is a call's first line (column 3 \"-\", no \"Off\" in it, the name before a "
         "\"(\" from column 17 on node 0 or 21 on nodes 1 to 9)";
}

// Bytes above 0x7F that all form UTF-8 sequences, at least one of them: a file an editor
// saved as UTF-8, which the board shows as code page 437.
bool LooksLikeUtf8(std::string_view bytes) {
  bool any = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) continue;
    const int more = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
    if (more < 0) return false;
    for (int k = 1; k <= more; ++k) {
      if (i + k >= bytes.size() || (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += more;
    any = true;
  }
  return any;
}

// The configuration: found where, and its nine lines. Gives its path, "" when not found.
std::string CheckConfiguration(const Env& env, const std::string& name, Report* report) {
  report->Line("Configuration file:");
  const std::string path = FindConfigFile(env, name);
  if (path.empty()) {
    report->Fail("the configuration file " + name + " is not found; tried, in order:");
    for (const std::string& candidate : ConfigCandidates(env, name)) {
      report->Line(
          "      " + candidate +
          (candidate.size() > kMaxPathLength ? "  (over 78 characters: never looked at)" : ""));
    }
    return "";
  }
  report->Item("found", path);
  ShowLines(env.files, path, report);
  return path;
}

void CheckFiles(FileSystem& files, const Settings& settings, Report* report) {
  report->Line("Files:");
  report->Item("caller log", Describe(files, settings.CallerLogPath, false));
  const PathInfo log = files.Inspect(settings.CallerLogPath);
  if (log.regular && log.size % kLogLineSize != 0) {
    report->Problem("the caller log's length (" + std::to_string(log.size) +
                    " bytes) is no multiple of 64: an editor may have converted it (CR LF "
                    "added), and every later call of this node is read from the wrong place. "
                    "Restore the host's own file");
  }
  report->Item("bulletin", Describe(files, settings.BulletinPath, true));
  if (settings.HeaderPath.empty()) {
    report->Item("header file", "(none named: the bulletin starts with @CLS@)");
  } else if (!settings.HeaderPresent) {
    report->Item("header file", NativePath(settings.HeaderPath) +
                                    ": missing (the bulletin starts with @CLS@ instead)");
  } else {
    report->Item("header file", Describe(files, settings.HeaderPath, false));
  }
  report->Item("TCAN file", Describe(files, settings.ExclusionListPath, false));
  const std::string work = settings.WorkDirectory == "\\" ? "/" : settings.WorkDirectory;
  report->Item("work directory", Describe(files, work, true));
  if (settings.WorkDirectory == "\\") {
    report->Problem("line 7 is empty: the work directory is the file system's root, /QUILMA.DB");
  }
  report->Item("call database", Describe(files, settings.DatabasePath, true));
  report->Item("callers listed", settings.ListAll ? "every caller of the day"
                                                  : std::to_string(settings.CallersToList));
  if (settings.CallersToList < 0) {
    report->Problem("line 9 reads as " + std::to_string(settings.CallersToList) +
                    " (a 16-bit number; 32767 at most): the bulletin lists nobody");
  }
}

// The last call, as the run would parse it; its name is "*" when there is none.
CallRecord CheckLastCall(FileSystem& files, const Settings& settings, int16_t node,
                         Report* report) {
  report->Line("Last call in the caller log:");
  CallRecord call;
  call.CallerName.Put("*");
  // Asked once, without waiting: the run itself would wait about two seconds for it.
  const OpenResult log = files.Open(settings.CallerLogPath, Access::kRead, Share::kDenyNone);
  if (log.file == nullptr && IsRetryable(log.failure)) {
    report->Fail(
        "the caller log is held by another process just now: if it stays held, the run "
        "waits about two seconds, shows \"ERROR 4: Error Opening CALLER Log .....\" and "
        "records nothing");
    return call;
  }
  const int32_t start = FindLastCallStart(files, settings.CallerLogPath);
  ParseLastCall(files, settings.CallerLogPath, start, node, &call);
  const std::string caller(TrimBlanks(call.CallerName.Text()));
  if (caller == "*") {
    report->Fail("no call in the caller log (" + WhyNoCall(files, settings.CallerLogPath, start) +
                 "): the run shows \"Searching CALLER Log ......\" and records nothing");
    return call;
  }
  report->Item("name", Shown(caller));
  if (node == 0 && caller.size() > 4 && caller[0] == '[' && caller[2] == ']') {
    report->Problem(
        "no PCBNODE entry, but the log is a multi-node one: node 0 reads the name "
        "from column 17 and records \"" +
        Visible(caller) + "\". Set PCBNODE in the node's batch file");
  }
  // The call's first line as the host wrote it: its date, and on a multi-node board its node
  // tag against this node's number.
  OpenResult opened = files.Open(settings.CallerLogPath, Access::kRead, Share::kDenyNone);
  LogReader lines(opened.file.get(), LogReader::Direction::kForwards);
  std::string_view line;
  for (int64_t n = start; !(line = lines.Line(n)).empty(); ++n) {
    if (line[0] != '*' && IsFirstLine(line)) break;
  }
  const std::string date(line.substr(0, std::min<size_t>(8, line.size())));
  if (!line.empty() && ToShortDate(DayNumberToDate(DateToDayNumber(date))) != date) {
    report->Problem("the call's date \"" + Shown(date) +
                    "\" is no date mm-dd-yy: the record's day is then a day the board never "
                    "had, and the next call of another day exports the day so far mid-day, "
                    "or the day is never exported");
  }
  if (node >= 1 && line.size() >= 19 && line[16] == '[' && line[18] == ']' && line[17] >= '0' &&
      line[17] <= '9' && line[17] - '0' != node) {
    report->Problem("the call's first line carries " + std::string(line.substr(16, 3)) +
                    " but this is node " + std::to_string(node) +
                    ": was this configuration copied from node " + line[17] +
                    "'s? Line 3 then names that node's caller log, and this node records its "
                    "calls (or finds them recorded already) instead of its own");
  }
  report->Item("date and time",
               Day(call.CallDay) + " " + SecondsToTime(call.LoginTime).substr(0, 5));
  report->Item("speed", Visible(TrimBlanks(call.Baud.Text())));
  report->Item("security", Visible(TrimBlanks(call.Security.Text())));
  report->Item("counters", "uploads " + std::to_string(call.Uploads) + ", downloads " +
                               std::to_string(call.Downloads) + ", messages " +
                               std::to_string(call.Messages) + ", pages " +
                               std::to_string(call.Pages) + ", minutes " +
                               std::to_string(call.Minutes));
  report->Item("flags", std::string(call.Flags.Text()));
  return call;
}

void CheckExclusions(FileSystem& files, const Settings& settings, std::string_view caller,
                     Report* report) {
  const std::optional<ExclusionList> exclusions =
      LoadExclusionList(files, settings.ExclusionListPath);
  if (!exclusions) {
    report->Fail(
        "the TCAN file cannot be read: the run records nothing and shows "
        "\"ERROR 3: Error Reading TCAN File .....\"");
    return;
  }
  for (size_t i = 0; i < exclusions->size(); ++i) {
    const std::string& entry = (*exclusions)[i];
    if (entry.find('\n') != std::string::npos) {
      report->Problem("TCAN line " + std::to_string(i + 1) +
                      " holds LF line ends alone: the names in it are one entry, which excludes "
                      "nobody. Save the file with CR LF line ends");
    } else if (std::any_of(entry.begin(), entry.end(),
                           [](char c) { return c >= 'a' && c <= 'z'; })) {
      report->Problem("TCAN line " + std::to_string(i + 1) + " (\"" + Shown(entry) +
                      "\") has lower-case letters: names are compared exactly, and the host "
                      "writes them in capitals");
    }
  }
  if (const std::string* entry = IsExcluded(caller, *exclusions)) {
    report->Fail("the caller is on the TCAN file (entry \"" + Shown(*entry) +
                 "\"): the run shows \"CALLER " + Shown(*entry) +
                 " excluded ....\" and records nothing");
    return;
  }
  const size_t n = exclusions->size();
  report->Item("TCAN",
               std::to_string(n) + (n == 1 ? " entry" : " entries") + "; the caller is not on it");
}

// The day check, the caller's fate and whether the database could be held for update now:
// the run's own decisions (PlanDay, FateOfCall) on what is there.
void CheckDatabase(const Env& env, const Settings& settings, const CallRecord& call,
                   Report* report) {
  FileSystem& files = env.files;
  report->Line("Call database:");
  const std::string today = TodayShortDate(env.clock);
  const PathInfo db = files.Inspect(settings.DatabasePath);
  if (!db.exists) {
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
    const OpenResult update =
        files.Open(settings.DatabasePath, Access::kReadWrite, Share::kCompatibility);
    if (update.file == nullptr) {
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
  const int64_t records = CallRecordCount(read.file.get());
  ExportNote note;
  const NoteState note_state = ReadExportNote(files, settings.WorkDirectory, &note);
  std::optional<CallRecord> stored;
  int16_t last_day = 0;
  CallRecordReader reader(read.file.get());
  while (const char* bytes = reader.Next()) {
    CallRecord r = DecodeCallRecord(bytes);
    last_day = r.CallDay;
    if (!stored && TrimBlanks(r.CallerName.Text()) == TrimBlanks(call.CallerName.Text())) {
      stored = r;
    }
  }
  if (read.file == nullptr || records < 0 || reader.failed()) {
    report->Fail("cannot be read: the run shows \"ERROR 1: Error Opening File QUILMA.DB .....\"");
    return;
  }
  report->Item("records", std::to_string(records) +
                              (records > 0 ? ", the last one from " + Day(last_day) : ""));
  if (records > 0 && last_day > DateToDayNumber(today)) {
    report->Problem("the last record is from " + Day(last_day) + ", later than today (" + today +
                    "): nothing is exported until that day has passed. Is the clock right?");
  }
  const DayPlan plan = PlanDay(note_state, records, last_day, today);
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
  if (plan.export_day) {
    report->Item("new day", "today is " + today + ": the run first exports the finished day to " +
                                plan.export_name + " and empties the database");
    const PathInfo exported = files.Inspect(settings.WorkDirectory + plan.export_name);
    if (exported.exists && (!exported.regular || !exported.writable)) {
      report->Fail(plan.export_name +
                   " cannot be written: the run shows \"ERROR 1: Error "
                   "Opening File QUILMA.DB .....\" and keeps the day");
      return;
    }
    stored.reset();
  }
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
    case CallerFate::kAppend:
      report->Item("the call", "would be appended as a new record");
      return;
  }
}

// Whether the bulletin could be replaced: the run's own refusal of a kept file, its read of
// the header, and the holds and rights its write needs.
void CheckBulletin(FileSystem& files, const Settings& settings, Report* report) {
  report->Line("Bulletin:");
  bool ok = true;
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
  if (BulletinIsKeptFile(files, settings)) {
    fail(
        "line 4 names a file the run reads or keeps (the configuration, the caller "
        "log, the TCAN file, the database or an export): it is never written" +
        error2);
    return;
  }
  if (settings.HeaderPresent && settings.HeaderPath == settings.BulletinPath) {
    report->Problem(
        "the header file is the bulletin: each run puts the old bulletin above the "
        "new table, and it grows with every call");
  }
  if (settings.HeaderPresent) {
    const std::optional<std::vector<std::string>> header =
        ReadHeaderLines(files, settings.HeaderPath);
    if (!header) {
      fail("the header file cannot be read" + error2);
      return;
    }
    OpenResult opened = files.Open(settings.HeaderPath, Access::kRead, Share::kDenyNone);
    std::string bytes(4096, '\0');
    const int64_t got = opened.file ? opened.file->ReadAt(0, bytes.data(), 4096) : 0;
    bytes.resize(std::max<int64_t>(got, 0));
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
  const std::string folder = FolderOf(settings.BulletinPath);
  const PathInfo dir = files.Inspect(folder.empty() ? "." : folder);
  const PathInfo bulletin = files.Inspect(settings.BulletinPath);
  if (!dir.directory) {
    fail("the bulletin's folder does not exist" + error2);
  } else if (bulletin.exists && (!bulletin.regular || !bulletin.writable)) {
    fail("the bulletin cannot be written by this user" + error2);
  } else if (!dir.writable) {
    fail(
        "the bulletin's folder cannot be written by this user (the new bulletin is "
        "written beside the old one)" +
        error2);
  } else if (bulletin.exists) {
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

}  // namespace

int CheckInstallation(const Env& env, const std::string& name, std::string* out) {
  Report report(out);
  report.Line(std::string(kBanner) + ": checking " + name);
  const std::string path = CheckConfiguration(env, name, &report);
  const Settings settings = ReadSettings(env.files, path);
  CheckFiles(env.files, settings, &report);

  NodeSource source;
  const int16_t node = ReadNodeNumber(env.environment, &source);
  report.Line("Node:");
  report.Item("node", std::to_string(node) + ", " + NodeFrom(source));
  if (node > 9) {
    report.Fail(
        "the node number is above 9: the run ends with \"Error : This version for 9 "
        "Nodes only.\"");
    return report.Verdict();
  }
  const CallRecord call = CheckLastCall(env.files, settings, node, &report);
  const std::string caller(TrimBlanks(call.CallerName.Text()));
  if (caller != "*") {
    CheckExclusions(env.files, settings, caller, &report);
    if (!report.failed()) CheckDatabase(env, settings, call, &report);
  }
  CheckBulletin(env.files, settings, &report);
  return report.Verdict();
}

}  // namespace trovex

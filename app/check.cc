#include "app/check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_driver.h"
#include "calldb/call_database.h"
#include "calldb/day_number.h"
#include "callerlog/call_parser.h"
#include "callerlog/exclusion_list.h"
#include "callerlog/last_call.h"
#include "callerlog/log_line.h"
#include "config/settings.h"
#include "config/version.h"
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

 private:
  std::string* out_;
};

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

std::string Describe(FileSystem& files, const std::string& path, bool write) {
  if (path.empty()) return "(none named)";
  const PathInfo info = files.Inspect(path);
  std::string text = path + ": ";
  if (!info.exists) return text + "missing";
  if (info.directory)
    return text + "a directory" + (info.writable ? ", writable" : ", NOT writable");
  if (!info.regular) return text + "not a regular file";
  text += std::to_string(info.size) + " bytes";
  if (!info.readable) text += ", NOT readable";
  if (write && !info.writable) text += ", NOT writable";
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

}  // namespace

int CheckInstallation(const Env& env, const std::string& name, std::string* out) {
  Report report(out);
  FileSystem& files = env.files;
  report.Line(std::string(kBanner) + ": checking " + name);

  report.Line("Configuration file:");
  const std::string path = FindConfigFile(env, name);
  if (path.empty()) {
    report.Problem("not found; tried, in order:");
    for (const std::string& candidate : ConfigCandidates(env, name)) {
      report.Line(
          "      " + candidate +
          (candidate.size() > kMaxPathLength ? "  (over 78 characters: never looked at)" : ""));
    }
  } else {
    report.Item("found", path);
    ShowLines(files, path, &report);
  }
  const Settings settings = ReadSettings(files, path);

  report.Line("Files:");
  report.Item("caller log", Describe(files, settings.CallerLogPath, false));
  report.Item("bulletin", Describe(files, settings.BulletinPath, true));
  if (settings.BulletinPath.empty())
    report.Problem("no bulletin is named: ERROR 2 after each call");
  report.Item("header file", settings.HeaderPresent ? Describe(files, settings.HeaderPath, false)
                                                    : "(none: the bulletin starts with @CLS@)");
  report.Item("TCAN file", Describe(files, settings.ExclusionListPath, false));
  const std::string work = settings.WorkDirectory == "\\" ? "/" : settings.WorkDirectory;
  report.Item("work directory", Describe(files, work, true));
  if (settings.WorkDirectory == "\\") {
    report.Problem("line 7 is empty: the work directory is the file system's root, /QUILMA.DB");
  }
  report.Item("call database", Describe(files, settings.DatabasePath, true));
  report.Item("callers listed", settings.ListAll ? "every caller of the day"
                                                 : std::to_string(settings.CallersToList));
  if (settings.CallersToList < 0) report.Problem("line 9 is negative: the bulletin lists nobody");

  NodeSource source;
  const int16_t node = ReadNodeNumber(env.environment, &source);
  report.Line("Node:");
  report.Item("node", std::to_string(node) + ", " + NodeFrom(source));
  bool records = true;
  if (node > 9) {
    report.Problem("above 9: the run ends with \"Error : This version for 9 Nodes only.\"");
    records = false;
  }

  report.Line("Last call in the caller log:");
  // Asked once, without waiting: the run itself would wait about two seconds for it.
  const OpenResult log = files.Open(settings.CallerLogPath, Access::kRead, Share::kDenyNone);
  if (log.file == nullptr && IsRetryable(log.failure)) {
    report.Problem(
        "held by another process just now: if it stays held, the run waits about two "
        "seconds, shows \"ERROR 4: Error Opening CALLER Log .....\" and records "
        "nothing");
    return 1;
  }
  const int32_t start = FindLastCallStart(files, settings.CallerLogPath);
  CallRecord call;
  ParseLastCall(files, settings.CallerLogPath, start, node, &call);
  const std::string caller(TrimBlanks(call.CallerName.Text()));
  if (caller == "*") {
    report.Problem("none: " + WhyNoCall(files, settings.CallerLogPath, start));
    report.Line("The run would show \"Searching CALLER Log ......\" and record nothing.");
    return 1;
  }
  report.Item("name", caller);
  report.Item("date and time",
              DayNumberToDate(call.CallDay) + " " + SecondsToTime(call.LoginTime).substr(0, 5));
  report.Item("speed", std::string(TrimBlanks(call.Baud.Text())));
  report.Item("security", std::string(TrimBlanks(call.Security.Text())));
  report.Item("counters", "uploads " + std::to_string(call.Uploads) + ", downloads " +
                              std::to_string(call.Downloads) + ", messages " +
                              std::to_string(call.Messages) + ", pages " +
                              std::to_string(call.Pages) + ", minutes " +
                              std::to_string(call.Minutes));
  report.Item("flags", std::string(call.Flags.Text()));

  const std::optional<ExclusionList> exclusions =
      LoadExclusionList(files, settings.ExclusionListPath);
  if (!exclusions) {
    report.Problem(
        "the TCAN file cannot be read: the run records nothing and shows "
        "\"ERROR 3: Error Reading TCAN File .....\"");
    return 1;
  }
  if (const std::string* entry = IsExcluded(caller, *exclusions)) {
    report.Line("The caller is on the TCAN file (entry \"" + *entry +
                "\"): the run would record nothing.");
    return 1;
  }
  report.Item("TCAN", std::to_string(exclusions->size()) + " entries; the caller is not on it");

  report.Line("Call database:");
  OpenResult db = files.Open(settings.DatabasePath, Access::kRead, Share::kDenyNone);
  const std::string today = TodayShortDate(env.clock);
  if (db.file == nullptr) {
    const PathInfo dir = files.Inspect(work);
    if (!dir.directory || !dir.writable) {
      report.Problem(
          "missing, and the work directory cannot hold it: the run ends with "
          "\"Error : Cannot find TROVEX Database.\"");
      return 1;
    }
    report.Item("records", db.failure == OpenFailure::kSharingViolation
                               ? "held by another node just now"
                               : "none yet: the run would create it");
  } else {
    CallRecordReader reader(db.file.get());
    int16_t last_day = 0;
    bool stored = false, duplicate = false;
    while (const char* bytes = reader.Next()) {
      CallRecord r = DecodeCallRecord(bytes);
      last_day = r.CallDay;
      if (!stored && TrimBlanks(r.CallerName.Text()) == caller) {
        stored = true;
        duplicate = r.LoginTime == call.LoginTime && r.CallerName == call.CallerName;
      }
    }
    if (reader.failed()) {
      report.Problem("cannot be read: the run would show ERROR 1");
      return 1;
    }
    report.Item("records", std::to_string(reader.count()) + ", the last one from " +
                               (reader.count() > 0 ? DayNumberToDate(last_day) : "no day"));
    if (last_day < DateToDayNumber(today)) {
      report.Item("new day", "today is " + today +
                                 ": the run would first export the finished "
                                 "day to " +
                                 ToShortDate(DayNumberToDate(Wrap16(DateToDayNumber(today) - 1))) +
                                 ".CDF and empty the database");
      stored = duplicate = false;
    }
    if (duplicate) {
      report.Line(
          "This call is recorded already: the run would show \"DUPLICATE record found "
          "- exiting.\"");
      return 1;
    }
    report.Item("the call", stored ? "would be merged into the caller's record"
                                   : "would be appended as a new record");
  }
  if (!records) return 1;
  report.Line("The run would record the call and rewrite the bulletin.");
  return 0;
}

}  // namespace trovex

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/check_sections.h"
#include "app/status_screen.h"
#include "callerlog/log_line.h"
#include "config/settings.h"
#include "textio/text_file.h"

namespace trovex::check {
namespace {

// A letter of the Latin alphabet, as a drive's is; asked without the C library's character
// tables, whose name the loader would bind at every run's start.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The configuration's lines as ReadTextLine gives them, with a word on line ends that a Linux
// editor would have written. False, with the system's words in *reason, when the file could
// not be read whole: the run takes it for a missing one.
bool ShowLines(FileSystem& files, const std::string& path, Report* report, std::string* reason) {
  OpenResult opened = files.Open(path, Access::kRead, Share::kDenyNone);
  if (opened.file == nullptr) {
    *reason = opened.reason;
    return false;
  }
  const std::optional<int64_t> length = opened.file->Length();
  std::string bytes(static_cast<size_t>(length.value_or(0)), '\0');
  const std::optional<int64_t> got =
      opened.file->ReadAt(0, bytes.data(), static_cast<int64_t>(bytes.size()));
  if (!length || !got) {
    *reason = opened.file->FailureReason();
    return false;
  }
  bytes.resize(*got);
  LineReader reader(opened.file.get());
  static const char* const kMeaning[] = {"not read",       "not read",    "caller log",
                                         "bulletin",       "header file", "TCAN file",
                                         "work directory", "not read",    "callers to list"};
  for (int i = 0; i < 9; ++i) {
    const bool missing = reader.DataEnded();
    const std::string line = reader.ReadTextLine();
    if (reader.failed()) {
      *reason = reader.FailureReason();
      return false;
    }
    report->Item("line " + std::to_string(i + 1) + " (" + kMeaning[i] + ")",
                 missing ? "(missing: reads as empty)" : "\"" + Visible(line) + "\"");
  }
  if (bytes.find('\n') != std::string::npos && bytes.find("\r\n") == std::string::npos) {
    report->Cause(
        "the configuration's lines end in LF alone: trovex ends a line at CR, so the whole file "
        "reads as one line. Save it with CR LF line ends (for example: sed -i 's/$/\\r/' FILE)");
  } else if (bytes.find('\r') == std::string::npos && !bytes.empty()) {
    report->Cause("the configuration file holds no CR: it reads as a single line");
  }
  return true;
}

// Path lines that end in a tab: the trimming removes spaces alone, so the tab is the name's
// last character, which Linux takes for a file of that name and Windows for no name at all.
void TabEndedNames(const Settings& settings, Report* report) {
  const std::string_view work = settings.WorkDirectory;  // the line and a backslash
  const std::pair<int, std::string_view> lines[] = {{3, settings.CallerLogPath},
                                                    {4, settings.BulletinPath},
                                                    {5, settings.HeaderPath},
                                                    {6, settings.ExclusionListPath},
                                                    {7, work.substr(0, work.size() - 1)}};
  for (const auto& [line, path] : lines) {
    if (path.empty() || path.back() != '\t') continue;
    report->Problem("line " + std::to_string(line) +
                    ": the name ends in a tab, which is kept as part of it (Linux opens a file "
                    "of that name, Windows none). Remove the tab");
  }
  // A system whose paths have no drives (its separator is the slash) reads "C:" as the name of
  // a folder in the current one: a configuration copied from a DOS or Windows node.
  if (NativePath("\\") != "/") return;
  for (const auto& [line, path] : lines) {
    if (path.size() < 2 || path[1] != ':' || !IsAsciiLetter(path[0])) {
      continue;
    }
    report->Cause("line " + std::to_string(line) + " (" + std::string(path) +
                    ") begins with a drive letter, which means nothing here: the run takes " +
                    std::string(path.substr(0, 2)) + " for a folder of that name, " +
                    Named(std::string(path)) + ". Write the path as this system spells it");
  }
}

// The host's lines are 64 bytes with no line ends: a CR LF in the log's first block is a
// conversion, whatever the log's length.
bool HoldsLineEnds(FileSystem& files, const Settings& settings) {
  OpenResult opened = files.Open(settings.CallerLogPath, Access::kRead, Share::kDenyNone);
  if (opened.file == nullptr) return false;
  std::string bytes(64 * 1024, '\0');
  // A log that cannot be read holds no line ends to be told of.
  bytes.resize(
      opened.file->ReadAt(0, bytes.data(), static_cast<int64_t>(bytes.size())).value_or(0));
  return bytes.find("\r\n") != std::string::npos;
}

}  // namespace

namespace {

// What the run does without a configuration it can read, as the verdict says it.
std::string ShowsErrorSeven() {
  return ": the run shows \"" + std::string(StatusText(Status::kConfigurationError)) +
         "\" and records nothing";
}

}  // namespace

std::string UnreadableConfiguration(const std::string& reason) {
  return "the configuration file cannot be read (" +
         (reason.empty() ? std::string("no reason given") : reason) + ")" + ShowsErrorSeven();
}

// The configuration: found where, and its nine lines. Gives its path, "" when not found.
std::string CheckConfiguration(const Env& env, const std::string& name, Report* report,
                               bool* unreadable) {
  report->Line("Configuration file:");
  const std::string path = FindConfigFile(env, name);
  if (path.empty()) {
    if (ConfigCannotBeLookedFor(env, name)) {
      *unreadable = true;
      report->Fail("the configuration file " + name + " cannot be looked at" + ShowsErrorSeven());
    } else {
      report->Fail("the configuration file " + name +
                   " is not found, neither in the current folder nor along PATH");
    }
    report->Line("    tried, in order:");
    for (const std::string& candidate : ConfigCandidates(env, name)) {
      report->Line(
          "      " + Named(candidate) +
          (candidate.size() > kMaxPathLength ? "  (over 78 characters: never looked at)" : ""));
    }
    return "";
  }
  report->Item("found", path);
  std::string reason;
  *unreadable = !ShowLines(env.files, path, report, &reason);
  if (*unreadable) report->Fail(UnreadableConfiguration(reason));
  return path;
}

void CheckFiles(FileSystem& files, const Settings& settings, Report* report) {
  report->Line("Files:");
  TabEndedNames(settings, report);
  report->Item("caller log", Describe(files, settings.CallerLogPath, false));
  const PathInfo log = files.Inspect(settings.CallerLogPath);
  if (log.regular && (log.size % kLogLineSize != 0 || HoldsLineEnds(files, settings))) {
    report->Cause("the caller log holds CR LF line ends or its length (" +
                  std::to_string(log.size) +
                  " bytes) is no multiple of 64: an editor or a copy converted it, and its "
                  "64-byte lines are read from the wrong places. Restore the host's own file");
  }
  report->Item("bulletin", Describe(files, settings.BulletinPath, true));
  if (settings.HeaderPath.empty()) {
    report->Item("header file", "(none named: the bulletin starts with @CLS@)");
  } else if (!settings.HeaderPresent) {
    report->Item("header file", Named(settings.HeaderPath) + ": missing");
    report->Problem(
        "line 5 names a header file that is not there (is its name misspelt?): the bulletin "
        "starts with @CLS@ instead, and a bulletin the nodes share loses its header whenever "
        "this node writes it");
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
  if (const std::optional<int> mask = CreationMask()) {
    report->Item("umask", ModeText(*mask) + ": the files the run creates get mode " +
                              ModeText(0666 & ~*mask));
    if ((*mask & 0044) == 0044) {
      report->Problem(
          "with this umask the database and each day's export are this user's alone: another "
          "user's trovex-show --history cannot read the exports, and other nodes' users "
          "cannot write the database. Run the nodes with umask 002 (see \"Several users\" in "
          "the README)");
    }
  }
  report->Item("callers listed", settings.ListAll ? "every caller of the day"
                                                  : std::to_string(settings.CallersToList));
  if (settings.CallersToList < 0) {
    report->Problem("line 9 reads as " + std::to_string(settings.CallersToList) +
                    " (a 16-bit number; 32767 at most): the bulletin lists nobody");
  }
}

}  // namespace trovex::check

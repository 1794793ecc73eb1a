/*
 * Finds the call a run would record and tells whether the exclusion list keeps its caller out.
 * CheckLastCall searches the caller log for the last separator, parses the call after it and hands
 * the record back, its name still "*" where the log cannot be opened or holds no call.
 * CheckInstallation passes that name, trimmed, to CheckExclusions and skips the step for "*". Both
 * write to one shared Report: what stops a run goes in as a failure, what misleads or harms it as
 * a problem, and plain findings as items. WhyNoCall gives CheckLastCall the reason for an empty
 * result.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/check_sections.h"
#include "calldb/day_number.h"
#include "callerlog/call_parser.h"
#include "callerlog/exclusion_list.h"
#include "callerlog/last_call.h"
#include "callerlog/log_line.h"
#include "callerlog/log_reader.h"
#include "textio/text.h"
#include "textio/text_file.h"

namespace trovex::check {

// Why the caller log gives no call, in the words of its format.
std::string WhyNoCall(FileSystem& files, const std::string& path) {
  // Only the record is used, not the outcome: CheckLastCall asks for a reason after its own search
  // and parse have gone through without a failed read. Records count from 1, so 0 stands for no
  // separator.
  const int32_t start = FindLastCallStart(files, path).record;
  const PathInfo info = files.Inspect(path);
  if (path.empty()) return "no caller log is named on line 3";
  if (!info.exists) return "the caller log does not exist";
  if (!info.regular) return "the caller log is not a regular file";
  // A call needs two whole lines, 128 bytes. A log of 100 bytes falls short, and the division
  // drops the partial line: 100 / 64 tells of 1 whole line.
  if (info.size < 2 * kLogLineSize) {
    return "the caller log holds " + std::to_string(info.size / kLogLineSize) +
           " whole 64-byte line(s): a call needs its separator and its first line";
  }
  if (start == 0) {
    return "no separator line (columns 1 to 10 all \"*\") stands before the log's last 64-byte "
           "line; a separator on the last line opens no call";
  }
  // Reached by elimination: the file is there, long enough and has a separator, so what is lacking
  // is a first line that the parser accepts after it.
  return "after the separator on line " + std::to_string(start) +
         " no line is a call's first line (column 3 \"-\", no \"Off\" in it, the name before a "
         "\"(\" from column 17 on node 0 or 21 on nodes 1 to 9)";
}

// The last call, as the run would parse it; its name is "*" when there is none.
CallRecord CheckLastCall(FileSystem& files, const Settings& settings, int16_t node,
                         Report* report) {
  report->Line("Last call in the caller log:");
  CallRecord call;
  // The mark for "no call" is set before anything can fail, so the early returns for a log that
  // cannot be opened hand back a record that CheckInstallation recognises as empty.
  call.CallerName.Put("*");
  // Asked once, without waiting: the run itself would wait about two seconds for it.
  const OpenResult log = files.Open(settings.CallerLogPath, Access::kRead, Share::kDenyNone);
  if (log.file == nullptr && log.failure == OpenFailure::kAccessDenied) {
    report->Fail("the caller log cannot be opened (" + log.reason +
                 "): the run tries three times, about two seconds, then shows \"ERROR 4: "
                 "Error Opening CALLER Log .....\" and records nothing");
    return call;
  }
  // Failures that are neither a denial nor retryable, such as a missing log, pass on from here.
  // The search and parse below then settle whether it counts as a failed read or as no call.
  if (log.file == nullptr && IsRetryable(log.failure)) {
    report->Fail(
        "the caller log is held by another process just now: if it stays held, the run "
        "waits about two seconds, shows \"ERROR 4: Error Opening CALLER Log .....\" and "
        "records nothing");
    return call;
  }
  const LastCallStart found = FindLastCallStart(files, settings.CallerLogPath);
  const int32_t start = found.record;
  LogOutcome read = found.outcome;
  // The parse runs only after a search that did not fail, and its outcome replaces the search's,
  // so the one test below covers both steps.
  if (!read.failed) read = ParseLastCall(files, settings.CallerLogPath, start, node, &call);
  if (read.failed) {
    report->Fail("the caller log cannot be read (" +
                 (read.reason.empty() ? std::string("no reason given") : read.reason) +
                 "): the run shows \"ERROR 5: Error Reading CALLER Log .....\" and records "
                 "nothing");
    return call;
  }
  const std::string caller(TrimBlanks(call.CallerName.Text()));
  if (caller == "*") {
    report->Fail("no call in the caller log (" + WhyNoCall(files, settings.CallerLogPath) +
                 "): the run shows \"Searching CALLER Log ......\" and records nothing");
    return call;
  }
  report->Item("name", Shown(caller));
  // A name such as "[3] JOHN" has the node tag at its front, because node 0 takes the name from
  // column 17, where a multi-node log puts the tag. The length test comes first and keeps the
  // indexes within the name. It is a problem and no failure, since the run still records the call
  // under that wrong name.
  if (node == 0 && caller.size() > 4 && caller[0] == '[' && caller[2] == ']') {
    report->Problem(
        "no PCBNODE entry, but the log is a multi-node one: node 0 reads the name "
        "from column 17 and records \"" +
        Visible(caller) + "\". Set PCBNODE in the node's batch file");
  }
  // The call's first line as the host wrote it: its date, and on a multi-node board its node
  // tag against this node's number.
  OpenResult opened = files.Open(settings.CallerLogPath, Access::kRead, Share::kDenyNone);
  LogReader lines(opened.file.get());
  std::string_view line;
  // Begins at the separator itself, which the "*" test passes over, and goes on to the first line
  // that opens a call. Should the log end before one is found, the line is empty and both checks
  // below are skipped.
  for (int64_t n = start; !(line = lines.Line(n)).empty(); ++n) {
    if (line[0] != '*' && IsFirstLine(line)) break;
  }
  const std::string date(line.substr(0, std::min<size_t>(8, line.size())));
  // A date is accepted only if it comes back letter for letter from the trip to a day number and
  // back again.
  if (!line.empty() && ToShortDate(DayNumberToDate(DateToDayNumber(date))) != date) {
    report->Problem("the call's date \"" + Shown(date) +
                    "\" is no date mm-dd-yy: the record's day is then a day the board never "
                    "had, and the next call of another day exports the day so far mid-day, "
                    "or the day is never exported");
  }
  // Columns 17 to 19 are indexes 16 to 18, hence the length of at least 19. On node 2 a tag "[3]"
  // is told of and "[2]" is not; node 0 is left out, having no tag of its own to compare.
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

void CheckExclusions(const Env& env, const Settings& settings, std::string_view caller,
                     Report* report) {
  // The run's own reading of the list, its entries looked at for the usual traps on the way;
  // a list read again, for it changed under the read, is not told of twice.
  int64_t told = 0;
  const ExclusionCheck exclusion = IsExcluded(
      env, settings.ExclusionListPath, caller, [&](int64_t line, const ExclusionEntry& entry) {
        if (line <= told) return;
        told = line;
        // Tested before the letters, so a list with LF line ends gets this one message and not a
        // second about lower case in the same joined entry.
        if (entry.text.find('\n') != std::string_view::npos) {
          report->Problem("TCAN line " + std::to_string(line) +
                          " holds LF line ends alone: the names in it are one entry, which "
                          "excludes nobody. Save the file with CR LF line ends");
        } else if (std::any_of(entry.text.begin(), entry.text.end(),
                               [](char c) { return c >= 'a' && c <= 'z'; })) {
          report->Problem("TCAN line " + std::to_string(line) + " (\"" + Shown(entry.text) +
                          "\") has lower-case letters: names are compared exactly, and the "
                          "host writes them in capitals");
        }
      });
  // The line number means something else in each case: the lines read before the failure, the line
  // that matched, or the count of the whole list.
  switch (exclusion.outcome) {
    case ExclusionOutcome::kUnreadable:
      report->Fail("the TCAN file cannot be read (after " + std::to_string(exclusion.line) +
                   " line(s)" + (exclusion.reason.empty() ? "" : ": " + exclusion.reason) +
                   "): the run records nothing and shows \"ERROR 3: Error Reading "
                   "TCAN File .....\"");
      return;
    case ExclusionOutcome::kListed:
      report->Fail("the caller is on the TCAN file (line " + std::to_string(exclusion.line) +
                   ", \"" + Shown(exclusion.entry) + "\"): the run shows \"CALLER " +
                   Shown(exclusion.entry) + " excluded ....\" and records nothing");
      return;
    case ExclusionOutcome::kNotListed:
      break;
  }
  const int64_t n = exclusion.line;
  report->Item("TCAN", std::to_string(n) + (n == 1 ? " line" : " lines") +
                           ", read whole; the caller is not on it");
}

}  // namespace trovex::check

// trovex --check's account of the board's last failures, from the failure log: where to look
// first when a caller says his call is missing.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/check_report.h"
#include "app/check_sections.h"
#include "calldb/failure_log.h"

namespace trovex::check {

// CheckInstallation calls this only when the settings could be read, because the log's place is
// derived from the work directory named there.
void CheckFailures(FileSystem& files, const Settings& settings, Report* report) {
  const std::string path = FailureLogPath(settings.WorkDirectory);
  report->Line("Failures (" + Named(path) + "):");
  const std::optional<std::vector<FailureEntry>> entries =
      ReadFailures(files, settings.WorkDirectory);
  // No value means the log could not be read, while an empty list means it holds no entries; the
  // two must stay apart, or a read error would pass for a clean record.
  if (!entries) {
    report->Failed("the failure log cannot be read");
    return;
  }
  if (entries->empty()) {
    report->Item("last failures", "none: every run logged there recorded its call");
    return;
  }
  report->Item("runs logged", std::to_string(entries->size()) + ", the last " +
                                  std::to_string(std::min(entries->size(), kFailuresShown)) +
                                  " of them:");
  // Taking the smaller of the two counts keeps this unsigned subtraction from wrapping. With 12
  // entries and a limit of 5 the loop starts at index 7; with 3 entries it starts at 0.
  const size_t first = entries->size() - std::min(entries->size(), kFailuresShown);
  for (size_t i = first; i < entries->size(); ++i) {
    const FailureEntry& e = (*entries)[i];
    // A caller of "-" stands for no name, so the login time is left out with it.
    const std::string call =
        e.caller == "-" ? std::string("the call") : Visible(e.caller) + " at " + e.login;
    report->Item(e.when, "node " + e.node + ", " + e.ending + ": " + call +
                             (CallNotRecorded(e) ? " not recorded" : " without its bulletin") +
                             ": " + Visible(e.reason));
  }
}

}  // namespace trovex::check

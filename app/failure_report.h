// What a run that did not do all its work leaves behind, once its screen shows the ending: a
// line in the failure log beside the database, and a message in the system's log. A run that
// recorded its call and wrote its bulletin, or that ended as the board wants (no call, an
// excluded caller, a duplicate), leaves nothing and touches no file here.
#ifndef TROVEX_APP_FAILURE_REPORT_H_
#define TROVEX_APP_FAILURE_REPORT_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/run_driver.h"
#include "calldb/failure_log.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/system_log.h"

namespace trovex {

// kError for an ending that leaves the call not recorded, kWarning for one recorded without
// its bulletin; nullopt for the endings that are no failure.
std::optional<LogPriority> FailurePriority(const RunEnding& ending);

// The ending as the screen showed it, without its trailing dots: "ERROR 1: Error Opening File
// QUILMA.DB", "Fatal error 2: Cannot find TROVEX Database.".
std::string EndingAsShown(const RunEnding& ending);

// The failure log's line for the run, dated by the clock.
FailureEntry FailureEntryOf(const RunEnding& ending, Clock& clock);

// The system log's message for the entry; log_failure is why the failure log could not take
// its line ("" when it did, or the run kept no such log).
std::string SystemLogMessage(const RunEnding& ending, const FailureEntry& entry,
                             const std::string& log_failure);

using SystemLogSender = std::function<bool(LogPriority, std::string_view)>;

// For a failure: the line appended to the failure log where the work directory is known (all
// the run's files already let go), then the message sent. Nothing else it does can change
// how the run ends.
void NoteFailure(const Env& env, const RunEnding& ending, const SystemLogSender& send);

}  // namespace trovex

#endif  // TROVEX_APP_FAILURE_REPORT_H_

/*
 * Turns the way a run ended into a priority, a log entry and a one-line message, and hands them to
 * the two logs. NoteFailure drives it: the priority decides whether anything is written at all,
 * then one entry is built and serves both the failure log and the message sent. ErrorStatus is the
 * shared table behind both the priority and the ending's text, so an ending added there becomes a
 * failure in both.
 */
#include "app/failure_report.h"

#include <optional>
#include <string>
#include <string_view>

#include "app/status_screen.h"
#include "calldb/day_number.h"
#include "calldb/failure_log.h"

namespace trovex {

namespace {

// The status of the screen's row 8 that the ending left, for the endings that show one.
std::optional<Status> ErrorStatus(Ending ending) {
  switch (ending) {
    case Ending::kCallerLogHeld:
      return Status::kCallerLogHeld;
    case Ending::kCallerLogError:
      return Status::kCallerLogError;
    case Ending::kExclusionListError:
      return Status::kExclusionListError;
    case Ending::kDatabaseError:
      return Status::kDatabaseError;
    case Ending::kBulletinError:
      return Status::kBulletinError;
    case Ending::kExportNotCreated:
      return Status::kExportNotCreated;
    case Ending::kConfigurationError:
      return Status::kConfigurationError;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<LogPriority> FailurePriority(const RunEnding& ending) {
  if (ending.ending == Ending::kFatalError) return LogPriority::kError;
  // Must come before the table lookup: this ending has a status too, and would otherwise be raised
  // to kError.
  if (ending.ending == Ending::kBulletinError) return LogPriority::kWarning;
  if (ErrorStatus(ending.ending)) return LogPriority::kError;
  return std::nullopt;
}

std::string EndingAsShown(const RunEnding& ending) {
  // Fatal errors have no row in ErrorStatus, so without this branch their text would be empty.
  if (ending.ending == Ending::kFatalError) {
    std::string_view message = FatalErrorMessage(ending.fatal);
    // The prefix is 8 characters long; dropping it keeps "Error : " from following "Fatal error 2:
    // ".
    if (message.starts_with("Error : ")) message.remove_prefix(8);
    return "Fatal error " + std::to_string(static_cast<int>(ending.fatal)) + ": " +
           std::string(message);
  }
  const std::optional<Status> status = ErrorStatus(ending.ending);
  if (!status) return "";
  std::string_view text = StatusText(*status);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.remove_suffix(1);
  return std::string(text);
}

FailureEntry FailureEntryOf(const RunEnding& ending, Clock& clock) {
  const RunFacts& facts = ending.facts;
  FailureEntry entry;
  const std::optional<LocalTime> now = clock.Now();
  // Without a clock reading the entry still gets a date, with dashes in place of the time.
  entry.when = now ? ShortDateOf(now->date) + " " + SecondsToTime(now->seconds)
                   : TodayShortDate(clock) + " --:--:--";
  if (facts.node) entry.node = std::to_string(*facts.node);
  entry.ending = EndingAsShown(ending);
  // Caller and login are filled together or not at all; SystemLogMessage tests the same fact
  // before it uses either.
  if (!facts.caller.empty()) {
    entry.caller = facts.caller;
    entry.login =
        ToShortDate(DayNumberToDate(facts.call_day)) + " " + SecondsToTime(facts.login_time);
  }
  if (!facts.reason.empty()) entry.reason = facts.reason;
  return entry;
}

std::string SystemLogMessage(const RunEnding& ending, const FailureEntry& entry,
                             const std::string& log_failure) {
  std::string call = "the call";
  if (!ending.facts.caller.empty()) call += " of " + entry.caller + " at " + entry.login;
  const std::string fate = ending.ending == Ending::kBulletinError
                               ? " was recorded without its bulletin"
                               : " was not recorded";
  std::string message =
      "node " + entry.node + ": " + call + fate + " (" + entry.ending + "): " + entry.reason;
  if (!log_failure.empty()) message += "; not in the failure log: " + log_failure;
  return message;
}

void NoteFailure(const Env& env, const RunEnding& ending, const SystemLogSender& send) {
  const std::optional<LogPriority> priority = FailurePriority(ending);
  if (!priority) return;
  const FailureEntry entry = FailureEntryOf(ending, env.clock);
  std::string log_failure;
  // With no known folder log_failure stays empty, so the message says nothing of the failure log.
  if (ending.facts.folder_known) {
    log_failure = AppendFailure(env, ending.facts.work_directory, entry);
  }
  // Sent last, because the message carries the reason the append failed; the sender's result is
  // ignored.
  send(*priority, SystemLogMessage(ending, entry, log_failure));
}

}  // namespace trovex

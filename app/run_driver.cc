#include "app/run_driver.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/status_screen.h"
#include "bulletin/bulletin_writer.h"
#include "calldb/call_database.h"
#include "calldb/day_database.h"
#include "calldb/day_number.h"
#include "calldb/failure_log.h"
#include "calldb/rollover.h"
#include "callerlog/call_parser.h"
#include "callerlog/exclusion_list.h"
#include "callerlog/last_call.h"
#include "callerlog/log_reader.h"
#include "config/settings.h"
#include "config/version.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/environment.h"
#include "textio/shared_open.h"
#include "textio/text.h"

namespace trovex {

namespace {

// Clears the screen, writes the banner, an empty line and the error's message to standard
// output, and shows the cursor.
RunEnding FatalExit(Console& console, FatalError error) {
  console.Clear();
  console.WriteLine(kBanner);
  console.WriteLine("");
  console.WriteLine(FatalErrorMessage(error));
  console.ShowCursor();
  return {Ending::kFatalError, error};
}

// The normal ending, and that of every early one but the excluded caller's (which leaves the
// cursor where the clear put it): the cursor to row 7, column 1.
RunEnding FinishRun(Console& console, Ending ending) {
  console.SetCursor(7, 1);
  return {ending};
}

}  // namespace

const char* FatalErrorMessage(FatalError error) {
  switch (error) {
    case FatalError::kNoCommandLine:
      return "Error : No command line parms.";
    case FatalError::kNoDatabase:
      return "Error : Cannot find TROVEX Database.";
    case FatalError::kTooManyNodes:
      return "Error : This version for 9 Nodes only.";
  }
  return "";
}

std::string CommandLineArgument(const std::vector<std::string>& words) {
  std::string line;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) line += ' ';
    line += words[i];
  }
  size_t start = line.find_first_not_of(" \t");
  return start == std::string::npos ? "" : line.substr(start);
}

namespace {

// The value of the first entry named PCBNODE, as TextToInt reads it; nullopt without one.
std::optional<int16_t> NodeEntry(const std::vector<std::string_view>& entries) {
  constexpr std::string_view kName = "PCBNODE";
  for (std::string_view entry : entries) {
    std::string_view trimmed = TrimBlanks(entry);
    // The name begins the trimmed entry, so one that begins otherwise is passed over before
    // it is split.
    if (!SameEntryName(trimmed.substr(0, kName.size()), kName)) continue;
    size_t equals = trimmed.find('=');
    // The entry's name must be PCBNODE itself: an entry that merely holds those letters
    // (a path through a folder of that name) would switch the node's log layout and record
    // wrong names.
    if (!SameEntryName(TrimBlanks(trimmed.substr(0, equals)), kName)) continue;
    std::string_view value =
        equals == std::string_view::npos ? trimmed : trimmed.substr(equals + 1);
    return TextToInt(value);
  }
  return std::nullopt;
}

}  // namespace

int16_t ReadNodeNumber(ProcessEnvironment& environment, NodeSource* source,
                       std::string* parent_reason) {
  NodeSource ignored;
  if (source == nullptr) source = &ignored;
  // The host's batch process hands its environment to the program, so both hold the same
  // entry in the host's setting. They differ only when something in between changed it (a
  // shell that ran "env PCBNODE=3 trovex"), and then the nearer one is meant; the parent's
  // serves when the program's own has none.
  *source = NodeSource::kOwn;
  if (std::optional<int16_t> node = NodeEntry(environment.Own())) return *node;
  *source = NodeSource::kParent;
  const ParentEnvironment parent = environment.Parent();
  if (std::optional<int16_t> node = NodeEntry(parent.entries)) return *node;
  *source = parent.unreadable ? NodeSource::kParentUnreadable : NodeSource::kNone;
  if (parent_reason != nullptr) *parent_reason = parent.reason;
  return 0;
}

namespace {

// Finds the last call in the caller log and parses it into *call; the run's ending where it
// ends here. The log is held through the search and the parse: a log another process holds
// exclusively is waited for as the database is, never taken for a log without a call; the
// host may open it in any way meanwhile. It is let go before the database is waited for.
std::optional<RunEnding> ReadLastCall(const Env& env, const Settings& settings, int16_t node,
                                      CallRecord* call, std::string* why) {
  Console& screen = env.console;
  const OpenResult log =
      OpenWithRetries(env, settings.CallerLogPath, Access::kRead, Share::kDenyNone);
  // The search and the parse read through that hold, with one reader, so that the parse
  // takes the call's lines from the block the search read; without a hold (no log, or a
  // folder in its place, or one that cannot be opened) they say which it is by the path.
  LogReader reader(log.file.get());
  const LastCallStart start = log.file != nullptr
                                  ? FindLastCallStart(reader)
                                  : FindLastCallStart(env.files, settings.CallerLogPath);
  ShowStatus(screen, Status::kSearchingLog);
  if (log.file == nullptr && IsRetryable(log.failure)) {
    *why = FileFailure(settings.CallerLogPath, kHeldPastRetries);
    ShowStatus(screen, Status::kCallerLogHeld);
    return FinishRun(screen, Ending::kCallerLogHeld);
  }
  // A log that is there but cannot be read is no log without a call: the call would be
  // lost without a word.
  const auto parse = [&] {
    return log.file != nullptr
               ? ParseLastCall(reader, start.record, node, call)
               : ParseLastCall(env.files, settings.CallerLogPath, start.record, node, call);
  };
  if (start.outcome.failed || parse().failed) {
    const std::string words = log.file != nullptr ? log.file->FailureReason() : log.reason;
    *why = FileFailure(settings.CallerLogPath, words.empty() ? "could not be read" : words);
    ShowStatus(screen, Status::kCallerLogError);
    return FinishRun(screen, Ending::kCallerLogError);
  }
  return std::nullopt;
}

// The run's ending where the exclusion list ends it.
std::optional<RunEnding> CheckExclusion(const Env& env, const Settings& settings,
                                        std::string_view name, std::string* why) {
  Console& screen = env.console;
  ShowStatus(screen, Status::kCheckingExclusions);
  const ExclusionCheck exclusion = IsExcluded(env, settings.ExclusionListPath, name);
  switch (exclusion.outcome) {
    case ExclusionOutcome::kNotListed:
      return std::nullopt;
    case ExclusionOutcome::kListed:
      ShowStatus(screen, Status::kExcluded, exclusion.entry);
      return RunEnding{Ending::kExcluded};
    case ExclusionOutcome::kUnreadable:
      // A list that could not be read might name this caller: nothing is recorded or shown.
      *why = FileFailure(settings.ExclusionListPath,
                         exclusion.reason.empty() ? "could not be read" : exclusion.reason);
      ShowStatus(screen, Status::kExclusionListError);
      return FinishRun(screen, Ending::kExclusionListError);
  }
  return std::nullopt;
}

// Decides the day and records the call into the day's database, which stays held for the
// bulletin's rows; the run's ending where it ends here.
std::optional<RunEnding> RecordIntoDay(Console& screen, DayDatabase& day, const CallRecord& call,
                                       std::string* why) {
  *why = "";
  const auto failed = [&](RunEnding ending) {
    *why = day.FailureReason();
    return ending;
  };
  ShowStatus(screen, Status::kCheckingDate);
  switch (day.RolloverDay()) {
    case RolloverOutcome::kDatabaseMissing:
      return failed(FatalExit(screen, FatalError::kNoDatabase));
    case RolloverOutcome::kExportNotCreated:
      ShowStatus(screen, Status::kExportNotCreated);
      return failed(FinishRun(screen, Ending::kExportNotCreated));
    default:
      // A database not held is told by the recording, which records nothing then.
      break;
  }
  ShowStatus(screen, Status::kWritingCall);
  switch (day.RecordCall(call)) {
    case RecordOutcome::kRecorded:
      return std::nullopt;
    case RecordOutcome::kDuplicate:
      ShowStatus(screen, Status::kDuplicate);
      return FinishRun(screen, Ending::kDuplicate);
    case RecordOutcome::kNotOpened:
    case RecordOutcome::kNotRead:
    case RecordOutcome::kNotWritten:
      break;
  }
  ShowStatus(screen, Status::kDatabaseError);
  return failed(FinishRun(screen, Ending::kDatabaseError));
}

// Rewrites the bulletin with the day's latest callers, read before the database is let go:
// a node waiting to record its call never meets a hold kept here while this run waits for the
// bulletin or the host shows the old one.
RunEnding RewriteBulletin(const Env& env, const Settings& settings, DayDatabase& day,
                          std::string* why) {
  ShowStatus(env.console, Status::kWritingBulletin);
  const std::optional<BulletinRows> rows = ListBulletinRows(day.Records(), settings);
  day.Release();
  const auto again = [&](BulletinRows* newer, CallTotals* totals) {
    if (!day.ReadAgain()) return false;
    std::optional<BulletinRows> listed = ListBulletinRows(day.Records(), settings);
    const std::optional<CallTotals> summed = ComputeCallTotals(day.Records());
    day.Release();
    if (!listed || !summed) return false;
    *newer = std::move(*listed);
    *totals = *summed;
    return true;
  };
  // Every failure counts here, not only another node's hold: callers would otherwise be shown
  // a bulletin that a full disk left cut, or yesterday's.
  if (WriteBulletin(env, settings, rows, day.totals(), again, why) != BulletinOutcome::kWritten) {
    ShowStatus(env.console, Status::kBulletinError);
    return FinishRun(env.console, Ending::kBulletinError);
  }
  return FinishRun(env.console, Ending::kCompleted);
}

// The day's part of the run: the database is let go when it returns, so that nothing is held
// while the run's failure is noted.
RunEnding RecordAndPublish(const Env& env, const Settings& settings, const std::string& today,
                           const CallRecord& call, std::string* why) {
  DayDatabase day(env, settings.WorkDirectory, settings.DatabasePath, today);
  if (std::optional<RunEnding> ended = RecordIntoDay(env.console, day, call, why)) return *ended;
  return RewriteBulletin(env, settings, day, why);
}

RunEnding RunSteps(const Env& env, const std::string& argument, RunFacts* facts) {
  Console& screen = env.console;
  std::string* why = &facts->reason;
  if (argument.empty()) {
    *why = "no configuration file named on the command line";
    return FatalExit(screen, FatalError::kNoCommandLine);
  }
  const std::string config = FindConfigFile(env, argument);
  bool config_unreadable = false;
  std::string config_reason;
  const Settings settings = ReadSettings(env, config, &config_unreadable, &config_reason);
  // Without a configuration the work directory is no folder the sysop chose.
  facts->folder_known = !config.empty() && !config_unreadable;
  facts->work_directory = settings.WorkDirectory;
  const int16_t node = ReadNodeNumber(env.environment);
  facts->node = node;
  if (node > 9) {
    *why = "PCBNODE gives node " + std::to_string(node) + ", above 9";
    return FatalExit(screen, FatalError::kTooManyNodes);
  }

  screen.Clear();
  ShowStatus(screen, Status::kBanner);
  ShowStatus(screen, Status::kUnderline);
  // A configuration that is there but cannot be read, or cannot even be looked at, is no
  // missing one: every path in it would read as empty, and the call would be lost without a
  // word.
  if (config_unreadable || (config.empty() && ConfigCannotBeLookedFor(env, argument))) {
    *why = FileFailure(config.empty() ? argument : config,
                       config_reason.empty() ? "could not be read" : config_reason);
    ShowStatus(screen, Status::kConfigurationError);
    return FinishRun(screen, Ending::kConfigurationError);
  }
  const std::string today = TodayShortDate(env.clock);

  CallRecord call;
  if (std::optional<RunEnding> ended = ReadLastCall(env, settings, node, &call, why)) {
    return *ended;
  }
  const std::string_view name = TrimBlanks(call.CallerName.Text());
  if (name == "*") return FinishRun(screen, Ending::kNoCall);
  facts->caller = name;
  facts->call_day = call.CallDay;
  facts->login_time = call.LoginTime;
  if (std::optional<RunEnding> ended = CheckExclusion(env, settings, name, why)) return *ended;
  return RecordAndPublish(env, settings, today, call, why);
}

}  // namespace

RunEnding RunTrovex(const Env& env, const std::string& argument) {
  RunFacts facts;
  RunEnding ending = RunSteps(env, argument, &facts);
  ending.facts = std::move(facts);
  return ending;
}

}  // namespace trovex

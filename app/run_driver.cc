#include "app/run_driver.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "app/status_screen.h"
#include "bulletin/bulletin_writer.h"
#include "calldb/call_database.h"
#include "calldb/day_number.h"
#include "calldb/rollover.h"
#include "callerlog/call_parser.h"
#include "callerlog/exclusion_list.h"
#include "callerlog/last_call.h"
#include "config/settings.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "textio/text.h"

namespace trovex {

namespace {

// Ends the process where it stands: the excluded caller's ending leaves the cursor where the
// status screen's clear put it.
[[noreturn]] void EndProcess() { std::exit(0); }

}  // namespace

std::string CommandLineArgument(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  size_t start = line.find_first_not_of(" \t");
  return start == std::string::npos ? "" : line.substr(start);
}

int16_t ReadNodeNumber() {
  for (const std::string& entry : ParentEnvironment()) {
    std::string_view trimmed = TrimBlanks(entry);
    size_t equals = trimmed.find('=');
    // The entry's name must be PCBNODE itself: an entry that merely holds those letters
    // (a path through a folder of that name) would switch the node's log layout and record
    // wrong names.
    if (TrimBlanks(trimmed.substr(0, equals)) != "PCBNODE") continue;
    std::string_view value =
        equals == std::string_view::npos ? trimmed : trimmed.substr(equals + 1);
    return TextToInt(value);
  }
  return 0;
}

void FatalExit(int code) {
  static const char* const kMessages[] = {
      "",
      "Error : No command line parms.",
      "Error : Cannot find TROVEX Database.",
      "Error : This version for 9 Nodes only.",
  };
  Console& console = TheConsole();
  console.Clear();
  console.WriteLine(kBanner);
  console.WriteLine("");
  console.WriteLine(kMessages[code]);
  console.ShowCursor();
  EndProcess();
}

void FinishRun() {
  TheConsole().SetCursor(7, 1);
  EndProcess();
}

void RunTrovex(const std::string& argument) {
  if (argument.empty()) FatalExit(1);
  ExclusionList exclusions;
  const Settings settings = ReadSettings(FindConfigFile(argument), &exclusions);
  const int16_t node = ReadNodeNumber();
  if (node > 9) FatalExit(3);

  TheConsole().Clear();
  ShowStatus(kBanner, 1, 1, kYellow);
  ShowStatus(std::string(kBanner.size(), '\xC4'), 2, 1, kBrightWhite);
  const std::string today = TodayShortDate();

  const int32_t start = FindLastCallStart(settings.CallerLogPath);
  ShowStatus("Searching CALLER Log ......", 4, 1, kLightGreen);
  CallRecord call;
  ParseLastCall(settings.CallerLogPath, start, node, &call);
  const std::string_view name = TrimBlanks(call.CallerName.Text());
  if (name == "*") FinishRun();

  ShowStatus("Checking  TCAN exclusions .", 5, 1, kLightGreen);
  if (IsExcluded(name, exclusions)) EndProcess();

  Rollover rollover = RolloverDay(settings, today);
  if (rollover.database_missing) FatalExit(2);

  CallTotals totals;
  if (RecordCall(settings, call, &totals, std::move(rollover.held_database)) !=
      RecordOutcome::kRecorded) {
    FinishRun();
  }
  WriteBulletin(settings, totals);
  FinishRun();
}

}  // namespace trovex

// One run of TROVEX: after a call has ended, record it and rewrite the bulletin.
#ifndef TROVEX_APP_RUN_DRIVER_H_
#define TROVEX_APP_RUN_DRIVER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/environment.h"

namespace trovex {

enum class FatalError {
  kNoCommandLine = 1,  // "Error : No command line parms."
  kNoDatabase = 2,     // "Error : Cannot find TROVEX Database."
  kTooManyNodes = 3,   // "Error : This version for 9 Nodes only."
};

// Every way a run ends.
enum class Ending {
  kCompleted,           // the call was recorded and the bulletin written
  kNoCall,              // the caller log holds no call
  kCallerLogHeld,       // another process held the caller log through three attempts: ERROR 4
  kCallerLogError,      // the caller log is there but could not be opened or read: ERROR 5
  kExcluded,            // the caller is on the exclusion list
  kExclusionListError,  // the exclusion list is there but could not be read: ERROR 3
  kDatabaseError,       // the call database could not be opened or written: ERROR 1
  kDuplicate,           // the call was recorded before
  kBulletinError,       // the bulletin could not be opened or written: ERROR 2
  kExportNotCreated,    // the finished day's export file could not be created: ERROR 6
  kConfigurationError,  // the configuration file is there but could not be read: ERROR 7
  kFatalError,
};

// What the run knew when it ended, for the failure log and the system log: each field as far
// as the run got.
struct RunFacts {
  bool folder_known = false;     // the configuration was read: its work directory is known
  std::string work_directory{};  // as the configuration gives it, ending in a backslash
  std::optional<int16_t> node;
  std::string caller{};    // trimmed; empty before the call was parsed
  int16_t call_day = 0;    // the call's day number, where caller is known
  int32_t login_time = 0;  // seconds since midnight, where caller is known
  std::string reason{};    // which file and what failed, in the system's words
};

struct RunEnding {
  Ending ending;
  FatalError fatal = FatalError::kNoCommandLine;  // which one, for kFatalError
  int exit_code = 0;                              // 0 on every path
  RunFacts facts{};                               // filled by RunTrovex
};

// The message that the fatal error writes, "Error : Cannot find TROVEX Database.".
const char* FatalErrorMessage(FatalError error);

// The command line's argument: the words after the program's name joined by single spaces,
// with leading spaces and tabs skipped.
std::string CommandLineArgument(const std::vector<std::string>& words);

// The node number: the value of the first entry named PCBNODE, as TextToInt reads it, in the
// program's own environment, else in the parent process's; 0 when neither holds one, and
// when the own holds none and the parent's cannot be read (a single-node board run through
// sudo must keep working). parent_reason then gets the system's words for it.
enum class NodeSource { kOwn, kParent, kNone, kParentUnreadable };
int16_t ReadNodeNumber(ProcessEnvironment& environment, NodeSource* source = nullptr,
                       std::string* parent_reason = nullptr);

// Runs every step in order and shows the status screen; gives how the run ended.
RunEnding RunTrovex(const Env& env, const std::string& argument);

}  // namespace trovex

#endif  // TROVEX_APP_RUN_DRIVER_H_

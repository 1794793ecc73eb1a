// The failure log, QUILMA.ERR in the work directory: one line for each run that did not do
// all its work (its call not recorded, or recorded without its bulletin, or a fatal error), so
// that a call lost while nobody watched the node's screen can be found afterwards. A run that
// records its call and writes its bulletin never opens it.
//
// Each line is six fields separated by a tab and ended by CR LF, in code page 437 as the
// board's other files:
//   when (mm-dd-yy hh:mm:ss, local time) TAB node N TAB the ending as the screen showed it
//   TAB the caller TAB the call's login (mm-dd-yy hh:mm:ss) TAB the reason
// A field that is not known is "-"; tabs and other control bytes inside a field become spaces.
//
// The file stays under kFailureLogBytes: an append that would pass it first rewrites the file
// with its newest whole lines up to half that size, so the latest failures are always there.
#ifndef TROVEX_CALLDB_FAILURE_LOG_H_
#define TROVEX_CALLDB_FAILURE_LOG_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"

namespace trovex {

constexpr const char* kFailureLogName = "QUILMA.ERR";  // in the work directory
constexpr int64_t kFailureLogBytes = 64 * 1024;

struct FailureEntry {
  std::string when = "-";    // mm-dd-yy hh:mm:ss of the run
  std::string node = "-";    // the node number
  std::string ending = "-";  // "ERROR 1: Error Opening File QUILMA.DB", a fatal error's
  std::string caller = "-";  // the caller's name, trimmed
  std::string login = "-";   // mm-dd-yy hh:mm:ss of the call's login
  std::string reason = "-";  // which file and what failed, in the system's words

  bool operator==(const FailureEntry&) const = default;
};

std::string FailureLogPath(const std::string& work_directory);

// The failure log's reason for a file that failed: its path as this system spells it, and
// what failed ("failed" where nothing more is known).
std::string FileFailure(const std::string& path, std::string_view what);
// The reason for a file that is not there and could not be made: the folder's rights, where
// they are why.
std::string NotMade(FileSystem& files, const std::string& path);

// Whether the entry's call was not recorded: every ending but the bulletin's ERROR 2, after
// which the call is in the database.
bool CallNotRecorded(const FailureEntry& entry);

// The entry's line, CR LF included.
std::string FailureLine(const FailureEntry& entry);
// A line as FailureLine writes it, with or without its line end; nullopt for any other.
std::optional<FailureEntry> ParseFailureLine(std::string_view line);

// Appends the entry's line: holds the file exclusively (read and write, compatibility mode,
// up to three attempts about a second apart), making it where there is none, and lets it go
// at once. Call it only while the run holds no other file. Empty when the line was written,
// else the system's words for why it was not.
std::string AppendFailure(const Env& env, const std::string& work_directory,
                          const FailureEntry& entry);

// The entries of the failure log, oldest first; lines of another form are passed over. An
// empty list where there is no log; nullopt when one is there and cannot be read whole.
std::optional<std::vector<FailureEntry>> ReadFailures(FileSystem& files,
                                                      const std::string& work_directory);

}  // namespace trovex

#endif  // TROVEX_CALLDB_FAILURE_LOG_H_
